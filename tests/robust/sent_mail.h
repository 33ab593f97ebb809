// What the outbound holds for the mailer to send a node, for the crash
// tests of the echomail import and export: the subjects of the messages in
// its raw packets and in the packets of its ZIP bundles. Each such file
// must be listed in a flow file, or the mailer would never send it.
#ifndef KELVO_TESTS_ROBUST_SENT_MAIL_H_
#define KELVO_TESTS_ROBUST_SENT_MAIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/net_address.h"
#include "robust/run_tree.h"
#include "support/pkt_read.h"
#include "support/test_env.h"

namespace kelvo::test {

// The sorted subjects of the mail for node in outbound (ending in "/");
// scratch is a directory it may use and empties.
inline std::vector<std::string> SentTo(const std::string& outbound, const TNetAddress& node,
                                       const std::string& scratch) {
  std::vector<std::string> subjects;
  std::filesystem::remove_all(scratch);
  MakeDirs(scratch);
  const std::map<std::string, std::string> files = Snapshot(outbound);
  std::set<std::string> listed;
  for (const auto& [name, bytes] : files) {
    if (JustExt(name).size() != 3 || JustExt(name).substr(1) != "lo") continue;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) end = bytes.size();
      if (end > at + 1 && bytes[at] == '^') listed.insert(bytes.substr(at + 1, end - at - 1));
      at = end + 2;
    }
  }
  for (const auto& [name, bytes] : files) {
    const std::string path = outbound + name;
    std::vector<std::string> packets = {path};  // flow files are no packets
    if (bytes.compare(0, 2, "PK") == 0) {
      RunShell("cd '" + scratch + "' && rm -f * && unzip -qq -o '" + path + "'");
      for (const auto& [p, unused] : Snapshot(scratch)) packets.push_back(scratch + p);
    }
    for (const std::string& p : packets) {
      const PacketFile packet = ReadPacketFile(p);
      if (!packet.opened || packet.dest != node) continue;
      EXPECT_TRUE(listed.count(path)) << path << " holds mail but is listed in no flow file";
      for (const PacketMsg& m : packet.msgs) subjects.push_back(m.subject);
    }
  }
  std::filesystem::remove_all(scratch);
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ROBUST_SENT_MAIL_H_
