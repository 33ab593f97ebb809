// The message bases in "kelvo-data check": every base that "mbases.dat"
// names, and every JAM base in the message base directory that no record
// names (Import_MessageBase makes records for those). A record whose base
// has no file yet is no damage (the first message makes it); a base with
// some of its files and not others is.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_MSG_BASES_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_MSG_BASES_H_

#include <set>
#include <string>

#include "check_tree.h"

namespace kelvo::data_tool {

void CheckMsgBases(TCheckTree& tree, TCheckReport& report, const std::set<int32_t>& nodes, bool fix);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_MSG_BASES_H_
