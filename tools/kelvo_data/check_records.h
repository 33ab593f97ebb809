// The checks of the BBS's list files in "kelvo-data check": every file of
// fixed-size records is a whole number of them, the permanent numbers of
// bases and nodes are unique, and every link file names nodes that
// "echonode.dat" holds.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_RECORDS_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_RECORDS_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "check_tree.h"

namespace kelvo::data_tool {

// The size of pelmar.dat, the directories it names, the list files of the
// data directory and the Index values of bases and nodes.
void CheckListFiles(TCheckTree& tree, TCheckReport& report);

// The Index of every node in "echonode.dat".
std::set<int32_t> NodeIndexes();
// A link file (as a record names it): whole 4-byte entries, each a node
// of nodes.
void CheckLinkFile(TCheckTree& tree, TCheckReport& report, const std::string& name,
                   const std::set<int32_t>& nodes);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_RECORDS_H_
