// Reading FTN packets back in tests, through TPKTReader: every message with
// its packet's header, its own header, names, area, addresses, date field
// and lines as the reader gives them, and the packets that a flow file
// lists. (support/raw_packet.h takes packets apart by the FTS-0001 layout
// alone instead, sharing no code with the program.)
#ifndef KELVO_TESTS_SUPPORT_PKT_READ_H_
#define KELVO_TESTS_SUPPORT_PKT_READ_H_

#include <string>
#include <vector>

#include "common/net_address.h"
#include "echomail/pkt_types.h"

namespace kelvo::test {

// A message as a packet carried it.
struct PacketMsg {
  TPktHeader pkt{};
  TPktMsgHeader header{};
  std::string to, from, subject, area;
  TNetAddress orig, dest;
  std::vector<std::string> lines;
  std::string date;  // the date field up to its NUL

  bool HasLine(const std::string& line) const;
  // The first line that begins with prefix, or "".
  std::string LineStarting(const std::string& prefix) const;
};

// A packet file: whether it opened as a packet, whom it is from and to,
// and its messages.
struct PacketFile {
  bool opened = false;
  TNetAddress orig, dest;
  std::string password;
  std::vector<PacketMsg> msgs;
};

PacketFile ReadPacketFile(const std::string& file);
// Every message of a packet file (none when it is no packet).
std::vector<PacketMsg> ReadPacket(const std::string& file);

// The files a flow file lists, in order, without the character before each
// ("^" to delete after sending, "#" to truncate ...).
std::vector<std::string> FlowFileEntries(const std::string& flow_file);
// Every message of the packets the flow file lists.
std::vector<PacketMsg> ReadFlowPackets(const std::string& flow_file);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_PKT_READ_H_
