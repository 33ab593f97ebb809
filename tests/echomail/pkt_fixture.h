// Packets as bytes for the echomail tests: a header and packed messages put
// together by hand, so that tests can cut, damage or pad them at will.
#ifndef KELVO_TESTS_ECHOMAIL_PKT_FIXTURE_H_
#define KELVO_TESTS_ECHOMAIL_PKT_FIXTURE_H_

#include <cstring>
#include <string>
#include <vector>

#include "echomail/pkt_types.h"
#include "echomail/pkt_writer.h"

namespace kelvo::test {

inline TPktHeader FixtureHeader() {
  TDateTimeRec now{2026, 3, 5, 13, 4, 59};
  return MakePktHeader({2, 500, 1, 0}, {2, 500, 10, 0}, "SECRET", now);
}

inline TPktMsgHeader FixtureMsgHeader(const char* date = "05 Mar 26  13:04:59") {
  TPktMsgHeader m;
  std::memset(&m, 0, sizeof m);
  m.MsgType = 2;
  m.OrigNet = 500;
  m.OrigNode = 1;
  m.DestNet = 500;
  m.DestNode = 10;
  std::strncpy(m.DateTime, date, sizeof m.DateTime);
  return m;
}

struct FixtureMsg {
  std::string to = "All";
  std::string from = "Sysop";
  std::string subject = "Hello";
  std::string text;  // raw text bytes, CRs included, without the final NUL
  TPktMsgHeader header = FixtureMsgHeader();
};

inline std::string MessageBytes(const FixtureMsg& m) {
  std::string s(reinterpret_cast<const char*>(&m.header), sizeof m.header);
  s += m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  return s;
}

inline std::string PacketBytes(const std::vector<FixtureMsg>& msgs, const std::string& header) {
  std::string s = header;
  for (const FixtureMsg& m : msgs) s += MessageBytes(m);
  s += std::string(2, '\0');
  return s;
}

inline std::string PacketBytes(const std::vector<FixtureMsg>& msgs,
                               const TPktHeader& header = FixtureHeader()) {
  return PacketBytes(msgs, std::string(reinterpret_cast<const char*>(&header), sizeof header));
}

// A packet header put together byte by byte at the offsets of FTS-0001
// (type 2) and FSC-0039/FSC-0048 (type 2+), so that no code of ours decides
// what the test's packet holds. Dated 5 Mar 2026 13:04:59, no password
// unless given.
struct RawHeader {
  uint16_t OrigZone = 0, OrigNet = 0, OrigNode = 0, OrigPoint = 0;
  uint16_t DestZone = 0, DestNet = 0, DestNode = 0, DestPoint = 0;
  uint16_t AuxNet = 0;
  bool TypeTwoPlus = true;  // capability word 0x0001 and its copy 0x0100
  std::string Password;
};

inline std::string RawHeaderBytes(const RawHeader& h) {
  std::string b(58, '\0');
  auto put = [&b](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, h.OrigNode);
  put(2, h.DestNode);
  put(4, 2026);
  put(6, 2);  // March
  put(8, 5);
  put(10, 13);
  put(12, 4);
  put(14, 59);
  put(18, 2);  // packet type 2
  put(20, h.OrigNet);
  put(22, h.DestNet);
  b.replace(26, h.Password.size() < 8 ? h.Password.size() : 8, h.Password.substr(0, 8));
  if (!h.TypeTwoPlus) return b;  // FTS-0001 knows nothing past the password
  put(34, h.OrigZone);
  put(36, h.DestZone);
  put(38, h.AuxNet);
  put(40, 0x0100);
  put(44, 0x0001);
  put(46, h.OrigZone);
  put(48, h.DestZone);
  put(50, h.OrigPoint);
  put(52, h.DestPoint);
  return b;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_PKT_FIXTURE_H_
