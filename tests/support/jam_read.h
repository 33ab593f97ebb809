// Reading a JAM message base back in tests: every message with its header
// fields, attributes and whole lines (kludges first, then the text), as the
// seek operations find them.
#ifndef KELVO_TESTS_SUPPORT_JAM_READ_H_
#define KELVO_TESTS_SUPPORT_JAM_READ_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"

namespace kelvo::test {

struct ReadMsg {
  uint32_t number = 0;
  std::string from, to, subject;
  TNetAddress orig, dest;
  uint32_t attr = 0;
  std::vector<std::string> lines;  // kludge lines first, then the text

  // The first line that begins with prefix, or "".
  std::string LineStarting(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return "";
  }
  bool HasLine(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
};

// Every message from number 1 on, as the seek operations find them.
inline std::vector<ReadMsg> ReadAllMessages(TJamBase& jam) {
  std::vector<ReadMsg> out;
  jam.SeekFromNumber(1);
  while (jam.HasCurrentMsg()) {
    jam.LoadCurrentMsg();
    ReadMsg m;
    m.number = jam.GetMsgNumber();
    m.from = jam.GetFromName();
    m.to = jam.GetToName();
    m.subject = jam.GetSubject();
    m.orig = jam.GetOrigAddr();
    m.dest = jam.GetDestAddr();
    m.attr = jam.MsgHeader().Attribute;
    jam.BeginTextRead();
    while (!jam.TextDone()) m.lines.push_back(jam.NextTextLine());
    out.push_back(m);
    jam.SeekNextMsg();
  }
  return out;
}

// The messages of the base at path (without extension); none when it
// cannot be opened (a base nobody has written to yet).
inline std::vector<ReadMsg> ReadJamBase(const std::string& path) {
  TJamBase jam;
  jam.SetBasePath(path);
  if (!jam.OpenBase()) return {};
  std::vector<ReadMsg> out = ReadAllMessages(jam);
  jam.CloseBase();
  return out;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_JAM_READ_H_
