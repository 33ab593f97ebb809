// The file bases in "kelvo-data check": the three listing files of every
// base of "fbases.dat" in step (".dir" entries whole, each ".dfx" value the
// name checksum of its entry, every description inside ".des"), and its
// link file. --fix makes ".dfx" anew from ".dir", which is all it holds.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_LISTINGS_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_LISTINGS_H_

#include <set>
#include <string>

#include "check_tree.h"

namespace kelvo::data_tool {

void CheckListings(TCheckTree& tree, TCheckReport& report, const std::set<int32_t>& nodes, bool fix);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_LISTINGS_H_
