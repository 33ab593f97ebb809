// FTN packets as bytes, for tests that compare what programs wrote with
// what went in: put together and taken apart by the FTS-0001 layout alone,
// without the program's own packet code.
#ifndef KELVO_TESTS_SUPPORT_RAW_PACKET_H_
#define KELVO_TESTS_SUPPORT_RAW_PACKET_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::test {

struct RawAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// A packed message: its header fields, the three strings and the text.
struct RawPacketMsg {
  uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attr = 0;
  std::string date;  // the 20 bytes of the date field
  std::string to, from, subject;
  std::string text;  // the bytes before the NUL that ends the text
};

struct RawPacket {
  RawAddress orig, dest;
  std::string password;
  std::vector<RawPacketMsg> msgs;
};

// A type 2+ packet of the messages (the date field NUL-padded to 20).
std::string RawPacketBytes(const RawPacket& pkt);
// The packet in bytes; false when they are no packet of type 2 or end
// inside a message.
bool ParseRawPacket(const std::string& bytes, RawPacket* pkt);

// The lines of a packed text as FTS-0001 has readers take them: a CR ends
// a line, an LF right after it belongs to it, a lone LF ends one too; no
// line is made of what follows the last line end when that is nothing.
std::vector<std::string> RawTextLines(const std::string& text);

// The date field up to its first NUL.
std::string RawDate(const std::string& field);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_RAW_PACKET_H_
