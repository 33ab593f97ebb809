// Reading a JAM message base back in tests, through TJamBase: every
// message with its header fields, attributes, date written and whole lines
// (kludges first, then the text), as the seek operations find them or at
// every number the index holds. (support/jam_check.h reads a base from its
// raw bytes instead, sharing no code with TJamBase.)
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
  TDateTimeRec written;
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

// How the messages are found: as the seek operations find them (from
// number 1 on), or at every number from the base's first to its highest,
// even one the seeks pass over (a message saved with an empty To), leaving
// out those that cannot be loaded or are marked deleted.
enum class JamWalk { kSeeks, kEveryNumber };

// The loaded message of jam, with its lines.
inline ReadMsg LoadedMessage(TJamBase& jam) {
  ReadMsg m;
  m.number = jam.GetMsgNumber();
  m.from = jam.GetFromName();
  m.to = jam.GetToName();
  m.subject = jam.GetSubject();
  m.orig = jam.GetOrigAddr();
  m.dest = jam.GetDestAddr();
  m.attr = jam.MsgHeader().Attribute;
  m.written = jam.GetWritten();
  jam.BeginTextRead();
  while (!jam.TextDone()) m.lines.push_back(jam.NextTextLine());
  return m;
}

inline std::vector<ReadMsg> ReadAllMessages(TJamBase& jam, JamWalk walk = JamWalk::kSeeks) {
  std::vector<ReadMsg> out;
  if (walk == JamWalk::kEveryNumber) {
    const int64_t high = jam.HighMsgNumber();
    for (int64_t n = jam.BaseMsgNumber(); n <= high; ++n) {
      if (!jam.SeekExactNumber(n) || !jam.LoadCurrentMsg() || jam.HasDeletedFlag()) continue;
      out.push_back(LoadedMessage(jam));
    }
    return out;
  }
  jam.SeekFromNumber(1);
  while (jam.HasCurrentMsg()) {
    jam.LoadCurrentMsg();
    out.push_back(LoadedMessage(jam));
    jam.SeekNextMsg();
  }
  return out;
}

// The messages of the base at path (without extension); none when it
// cannot be opened (a base nobody has written to yet).
inline std::vector<ReadMsg> ReadJamBase(const std::string& path, JamWalk walk = JamWalk::kSeeks) {
  TJamBase jam;
  jam.SetBasePath(path);
  if (!jam.OpenBase()) return {};
  std::vector<ReadMsg> out = ReadAllMessages(jam, walk);
  jam.CloseBase();
  return out;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_JAM_READ_H_
