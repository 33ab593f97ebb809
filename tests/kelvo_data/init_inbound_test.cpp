// The sample tree's inbound mail: a kelvo run tosses the packet and the
// bundle, and each of their eight messages is found where it belongs:
// stored in its area (one area created for it), in the dupe base, in the
// netmail base, or sent on to the downlink.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "sample_tree.h"
#include "support/jam_read.h"
#include "support/pkt_read.h"

namespace kelvo::test {
namespace {

// Subjects of the messages in a base that came from elsewhere (not local).
std::multiset<std::string> TossedSubjects(const std::string& base) {
  std::multiset<std::string> out;
  for (const ReadMsg& m : ReadJamBase(base))
    if (!(m.attr & kJamLocal)) out.insert(m.subject);
  return out;
}

std::multiset<std::string> PacketSubjects(const std::string& packet) {
  std::multiset<std::string> out;
  for (const PacketMsg& m : ReadPacket(packet)) out.insert(m.subject);
  return out;
}

class InitInboundTest : public SampleTreeTest {};

TEST_F(InitInboundTest, TheRunTossesThePacketAndTheBundle) {
  ASSERT_TRUE(FileExist(root_ + "inbound/1a2b3c4d.pkt"));
  ASSERT_TRUE(FileExist(root_ + "inbound/0000fc1a.su0"));
  ASSERT_NO_FATAL_FAILURE(RunKelvo());
  EXPECT_NE(log_.find("Results: 5 echo, 2 net, 1 dupes, 2 tossed"), std::string::npos) << log_;
  EXPECT_FALSE(FileExist(root_ + "inbound/1a2b3c4d.pkt"));
  EXPECT_FALSE(FileExist(root_ + "inbound/0000fc1a.su0"));

  const std::string msgs = root_ + "msgbase/";
  int found = 0;
  auto expect = [&](const std::multiset<std::string>& got, const std::multiset<std::string>& want,
                    const std::string& where) {
    EXPECT_EQ(got, want) << where;
    found += static_cast<int>(want.size());
  };
  expect(TossedSubjects(msgs + "linux"), {"Distribution news", "Kernel news"}, "linux");
  expect(TossedSubjects(msgs + "kelvo_support"), {"Question about the toss", "Re: Question about the toss"},
         "kelvo_support");
  expect(TossedSubjects(msgs + "new.echo"), {"A brand new echo"}, "new.echo (created)");
  expect(TossedSubjects(msgs + "dupes"), {"Kernel news"}, "dupes");
  expect(TossedSubjects(msgs + "netmail"), {"Netmail for the sysop"}, "netmail");
  expect(PacketSubjects(root_ + "fidonet/139c04d2.hut"), {"Netmail for the downlink"}, "routed");
  EXPECT_EQ(found, 8);  // every message of the packet and the bundle

  // The echo the downlink carries goes on to it, in its held 7z bundle.
  std::string flow = ReadFileBytes(root_ + "fidonet/139c04d2.hlo");
  ASSERT_FALSE(flow.empty());
  const std::string unpacked = dir_ / "down/";
  MakeDirs(unpacked);
  std::multiset<std::string> sent;
  for (size_t at = 0; at < flow.size();) {
    size_t end = flow.find("\r\n", at);
    std::string bundle = flow.substr(at + 1, end - at - 1);
    ASSERT_EQ(RunShell("cd '" + unpacked + "' && 7z e -y -bd '" + bundle + "' >/dev/null"), 0) << bundle;
    at = end + 2;
  }
  for (const DirEntry& e : ListDirectory(unpacked))
    for (const std::string& s : PacketSubjects(unpacked + e.name)) sent.insert(s);
  EXPECT_EQ(sent.count("Kernel news"), 1u);
  EXPECT_EQ(sent.count("Distribution news"), 1u);
  EXPECT_EQ(sent.count("Question about the toss"), 0u);  // not an echo the downlink carries
}

}  // namespace
}  // namespace kelvo::test
