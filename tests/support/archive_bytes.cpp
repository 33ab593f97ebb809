/*
 * Builds small LHA and RAR archives in memory from named byte strings. For each member a header is
 * laid out in a string, checksummed and appended to the archive with the unpacked data behind it.
 * Put16 and Put32 append low byte first, whatever the host's byte order, so a header must be
 * filled field by field in its final order.
 */
#include "support/archive_bytes.h"

#include <cstdint>

namespace kelvo::test {
namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

uint16_t Crc16Arc(const std::string& data) {
  uint16_t crc = 0;
  for (char ch : data) {
    // Through uint8_t, as a negative char would widen with ones and flip the high byte of crc too.
    crc ^= static_cast<uint8_t>(ch);
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (char ch : data) {
    crc ^= static_cast<uint8_t>(ch);
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

}  // namespace

// An LHA archive of stored ("-lh0-") members with level-0 headers.
std::string MakeLzh(const Members& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string h = "-lh0-";
    Put32(h, static_cast<uint32_t>(data.size()));
    Put32(h, static_cast<uint32_t>(data.size()));
    Put32(h, 0x5A210000);  // a DOS date and time
    h.push_back(0x20);
    h.push_back(0);
    h.push_back(static_cast<char>(name.size()));
    h += name;
    Put16(h, Crc16Arc(data));
    uint8_t sum = 0;
    for (char c : h) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    // The size leaves out this byte and the checksum: 22 plus the name, so 27 for "a.txt". One
    // byte holds it for names up to 233 bytes.
    out.push_back(static_cast<char>(h.size()));
    out.push_back(static_cast<char>(sum));
    out += h + data;
  }
  return out + '\0';
}

// A RAR (1.5-4.x format) archive of stored members.
std::string MakeRar(const Members& members) {
  auto block = [](const std::string& body) {
    std::string b;
    Put16(b, Crc32(body) & 0xFFFF);
    return b + body;
  };
  // The length is given because the signature ends in a zero byte, which a plain C string would
  // lose.
  std::string out = std::string("Rar!\x1a\x07\x00", 7);
  std::string main;
  main.push_back(0x73);
  Put16(main, 0);
  Put16(main, 13);
  Put16(main, 0);
  Put32(main, 0);
  out += block(main);
  for (const auto& [name, data] : members) {
    std::string h;
    h.push_back(0x74);
    Put16(h, 0x8000);
    // Unlike in MakeLzh the size counts the checksum in front: 32 fixed bytes plus the name.
    Put16(h, static_cast<uint32_t>(32 + name.size()));
    Put32(h, static_cast<uint32_t>(data.size()));
    Put32(h, static_cast<uint32_t>(data.size()));
    h.push_back(3);  // made on Unix
    Put32(h, Crc32(data));
    Put32(h, 0x5A210000);
    h.push_back(20);
    h.push_back(0x30);  // stored
    Put16(h, static_cast<uint32_t>(name.size()));
    Put32(h, 0100644);
    out += block(h + name) + data;
  }
  std::string end;
  end.push_back(0x7B);
  Put16(end, 0x4000);
  Put16(end, 7);
  return out + block(end);
}

}  // namespace kelvo::test
