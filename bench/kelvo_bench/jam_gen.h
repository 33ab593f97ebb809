// JAM bases for the maintenance and export benchmarks, written through
// TJamBase from TMessageGen messages: echomail as the toss stores it (with
// MSGID, REPLY, SEEN-BY and PATH), or local messages as the BBS's editor
// writes them (local, not sent, no SEEN-BY or PATH), dated over the days
// before today so that purging by age has work to do.
#ifndef KELVO_BENCH_JAM_GEN_H_
#define KELVO_BENCH_JAM_GEN_H_

#include <cstdint>
#include <string>

namespace kelvo::bench {

struct TJamShape {
  int Messages = 1000;
  bool Local = false;       // written on this BBS, waiting for the export
  int SpreadDays = 0;       // written dates from today - SpreadDays to today
  int DeletedPerMille = 0;  // marked deleted after writing (for packing)
  uint64_t Seed = 7;
  int Area = 0;             // the area the messages are made for
};

// Creates the base at path (without extension) anew and fills it.
bool WriteJamBase(const std::string& path, const TJamShape& shape, const std::string& spill);

// Copies the four files of a base (and its ".xlr" when there is one).
bool CopyJamBase(const std::string& from, const std::string& to);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_JAM_GEN_H_
