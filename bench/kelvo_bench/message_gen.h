// TMessageGen makes echomail messages as they arrive from a real uplink:
// names, subjects, MSGID and now and then a REPLY with quoted lines, PID or
// TID kludges, text wrapped like an editor wraps it (mostly short messages,
// some long ones that pass the composer's 8000-character buffer), a tear
// line, an origin, SEEN-BY and PATH. The same seed gives the same messages.
#ifndef KELVO_BENCH_MESSAGE_GEN_H_
#define KELVO_BENCH_MESSAGE_GEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/net_address.h"
#include "random.h"

namespace kelvo::bench {

struct TGenMessage {
  int Area = 0;  // 0-based
  std::string From, To, Subject;
  TDateTimeRec Written;
  TNetAddress Orig;  // the author's system, as the MSGID names it
  std::string MsgId;  // the MSGID text ("2:5020/17 1a2b3c4d")
  // Kludges, text, tear line, origin, SEEN-BY and PATH; no "AREA:" line.
  std::vector<std::string> Lines;
  int64_t Bytes() const;
};

class TMessageGen {
 public:
  TMessageGen(uint64_t seed, int areas);
  TMessageGen(const TMessageGen&) = delete;
  TMessageGen& operator=(const TMessageGen&) = delete;

  // The next message; area -1 picks one at random (a few busy areas carry
  // most of the traffic, as in real echomail).
  TGenMessage Next(int area = -1);
  static std::string AreaTag(int area);

 private:
  struct TRecent {
    std::string MsgId, Subject, From;
  };
  std::string Name();
  std::string Words(int min_chars, int max_chars);
  void Paragraphs(std::vector<std::string>& lines, int count);

  TBenchRandom Rnd;
  int Areas;
  uint32_t Serial = 0;
  int64_t Clock;  // seconds since 1970 of the next message
  std::vector<std::vector<TRecent>> Recent;  // per area, the last messages
};

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_MESSAGE_GEN_H_
