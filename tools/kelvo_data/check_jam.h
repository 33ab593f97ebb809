// The check of one JAM message base, from the JAM format itself: nothing
// that the base says of itself (its counters, its index) is trusted before
// it is measured against the headers and the files.
//
// ".jhr" is walked header by header from the end of the header info; where
// a run that was killed left a torn header, the walk goes on at the next
// whole header. Every index entry must lead to a whole header of its own
// number; every live message's text must lie inside ".jdt" and its
// subfields inside its header; the active-message counter must count the
// live messages; a live header that the index does not reach (a save that
// stopped between its header and its index entry) is found too.
//
// --fix mends, under the JAM lock that every writer of the base takes,
// what needs no guess: index entries that lead nowhere (or repeat another
// entry's header) are pointed at the header of their number or emptied,
// the index is extended to headers past its end (or made anew from ".jhr"
// when it is missing), and the counter is set to the live messages. An
// entry that leads to a readable message is never changed.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_JAM_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_JAM_H_

#include <string>

#include "check_tree.h"

namespace kelvo::data_tool {

// The files of one base as they were found (empty: not there).
struct TJamFiles {
  std::string Base;  // the path without extension, as named
  std::string Jhr, Jdt, Jdx, Jlr;
};

// Checks the base (whose ".jhr" is there) and, with fix, mends it.
void CheckJamBase(TCheckTree& tree, TCheckReport& report, const TJamFiles& files, bool fix);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_JAM_H_
