/*
 * Copies what TPKTReader yields into plain structs, so tests can inspect messages after the reader
 * is closed. ReadFlowPackets builds on the rest: FlowFileEntries gives the packet names, and each
 * is read in turn into one list.
 */
#include "support/pkt_read.h"

#include <algorithm>

#include "common/strings.h"
#include "echomail/pkt_reader.h"
#include "support/test_env.h"

namespace kelvo::test {

bool PacketMsg::HasLine(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string PacketMsg::LineStarting(const std::string& prefix) const {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

PacketFile ReadPacketFile(const std::string& file) {
  PacketFile out;
  TPKTReader r;
  if (!r.OpenPacket(file)) return out;
  out.opened = true;
  out.orig = r.PktOrig;
  out.dest = r.PktDest;
  out.password = r.PktPass;
  while (r.ReadMessage()) {
    // The values fill PacketMsg by position, so their order must follow the order of its fields.
    out.msgs.push_back({r.PktHeader, r.MsgHeader, r.ToName, r.FromName, r.Subject, r.AreaTag,
                        r.MsgOrig, r.MsgDest, r.Lines, CStrToStr(r.MsgHeader.DateTime, 20)});
  }
  r.ClosePacket();
  return out;
}

std::vector<PacketMsg> ReadPacket(const std::string& file) { return ReadPacketFile(file).msgs; }

std::vector<std::string> FlowFileEntries(const std::string& flow_file) {
  std::vector<std::string> entries;
  const std::string text = ReadFileBytes(flow_file);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then becomes text.size() + 1 and ends the
    // loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Just one marker is removed: "^/out/a.pkt" gives "/out/a.pkt", and a line holding only "^" is
    // dropped by the next check.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (!line.empty()) entries.push_back(line);
    start = end + 1;
  }
  return entries;
}

std::vector<PacketMsg> ReadFlowPackets(const std::string& flow_file) {
  std::vector<PacketMsg> out;
  for (const std::string& packet : FlowFileEntries(flow_file)) {
    for (PacketMsg& m : ReadPacket(packet)) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kelvo::test
