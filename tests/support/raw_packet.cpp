/*
 * Writes and parses type 2+ packets as plain byte strings with fixed offsets. RawPacketBytes and
 * ParseRawPacket must agree on the layout: a 58-byte header, then messages of 34 fixed bytes and
 * four NUL-ended strings, then a zero word. RawTextLines and RawDate split up the raw text and
 * date fields that the parser leaves untouched.
 */
#include "support/raw_packet.h"

namespace kelvo::test {

namespace {

// Low byte first, whatever the host's byte order: 2026 (0x07EA) is written as EA 07.
void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// The string from at up to its NUL (the NUL is passed); false without one.
bool CString(const std::string& s, size_t* at, std::string* out) {
  // On failure neither the position nor the output is changed.
  size_t nul = s.find('\0', *at);
  if (nul == std::string::npos) return false;
  *out = s.substr(*at, nul - *at);
  *at = nul + 1;
  return true;
}

}  // namespace

std::string RawPacketBytes(const RawPacket& pkt) {
  // The 58 bytes of a type 2+ header (FSC-0039), the fields in their order.
  std::string b;
  for (uint16_t v : {pkt.orig.node, pkt.dest.node, uint16_t{2026}, uint16_t{2}, uint16_t{5},
                     uint16_t{13}, uint16_t{4}, uint16_t{59}, uint16_t{0}, uint16_t{2}, pkt.orig.net,
                     pkt.dest.net})
    Put16(&b, v);
  b.push_back('\xFE');
  b.push_back('\0');
  // The password fills bytes 26 to 33 exactly, cut or padded with NULs; any other length would
  // shift all later fields.
  std::string password = pkt.password.substr(0, 8);
  b += password + std::string(8 - password.size(), '\0');
  // These words start at offset 34, which puts 0x0100 at 40. It is the byte-swapped copy of the
  // 0x0001 written at 44, and the parser wants both before it reads the points.
  for (uint16_t v : {pkt.orig.zone, pkt.dest.zone, uint16_t{0}, uint16_t{0x0100}}) Put16(&b, v);
  b.push_back('\xFE');
  b.push_back('\0');
  for (uint16_t v : {uint16_t{0x0001}, pkt.orig.zone, pkt.dest.zone, pkt.orig.point, pkt.dest.point})
    Put16(&b, v);
  b += std::string(4, '\0');
  for (const RawPacketMsg& m : pkt.msgs) {
    for (uint16_t v : {uint16_t{2}, m.orig_node, m.dest_node, m.orig_net, m.dest_net, m.attr, uint16_t{0}})
      Put16(&b, v);
    std::string date = m.date.substr(0, 20);
    b += date + std::string(20 - date.size(), '\0');
    // Adding '\0' as a char appends a real NUL; as the string literal "\0" it would append
    // nothing.
    b += m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  b += std::string(2, '\0');
  return b;
}

bool ParseRawPacket(const std::string& bytes, RawPacket* pkt) {
  *pkt = RawPacket{};
  if (bytes.size() < 58 || Get16(bytes, 18) != 2) return false;
  pkt->orig = {Get16(bytes, 34), Get16(bytes, 20), Get16(bytes, 0), 0};
  pkt->dest = {Get16(bytes, 36), Get16(bytes, 22), Get16(bytes, 2), 0};
  if (Get16(bytes, 44) == 0x0001 && Get16(bytes, 40) == 0x0100) {
    pkt->orig.point = Get16(bytes, 50);
    pkt->dest.point = Get16(bytes, 52);
  }
  // For "ABC" the NUL is at 29, giving 3 characters. A full 8-character password has no NUL of its
  // own, so the end is capped at 34.
  size_t end = bytes.find('\0', 26);
  pkt->password = bytes.substr(26, std::min<size_t>(end, 34) - 26);
  size_t at = 58;
  for (;;) {
    // Success needs the closing zero word: running out of bytes first returns false, with the
    // messages parsed so far left in pkt.
    if (at + 2 > bytes.size()) return false;
    if (Get16(bytes, at) == 0) return true;
    if (at + 34 > bytes.size()) return false;
    RawPacketMsg m;
    m.orig_node = Get16(bytes, at + 2);
    m.dest_node = Get16(bytes, at + 4);
    m.orig_net = Get16(bytes, at + 6);
    m.dest_net = Get16(bytes, at + 8);
    m.attr = Get16(bytes, at + 10);
    m.date = bytes.substr(at + 14, 20);
    at += 34;
    if (!CString(bytes, &at, &m.to) || !CString(bytes, &at, &m.from) ||
        !CString(bytes, &at, &m.subject) || !CString(bytes, &at, &m.text))
      return false;
    pkt->msgs.push_back(m);
  }
}

std::vector<std::string> RawTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line.push_back(c);
      continue;
    }
    // CR LF counts as one break, but two breaks in a row keep an empty line: "a\r\n\r\nb" gives
    // "a", "" and "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Without a NUL, find returns npos and the whole field is kept.
std::string RawDate(const std::string& field) { return field.substr(0, field.find('\0')); }

}  // namespace kelvo::test
