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

inline std::string PacketBytes(const std::vector<FixtureMsg>& msgs,
                               const TPktHeader& header = FixtureHeader()) {
  std::string s(reinterpret_cast<const char*>(&header), sizeof header);
  for (const FixtureMsg& m : msgs) s += MessageBytes(m);
  s += std::string(2, '\0');
  return s;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_PKT_FIXTURE_H_
