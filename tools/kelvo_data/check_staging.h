// What a run that stopped half way leaves for the next one to finish, as
// "kelvo-data check" reports it (data/at_rest_files.h names them all): the
// import's toss and forwarding journals, its unpacked bundles and link
// packets, send jobs on their way into the outbound, mail held for nodes
// that were busy, the journal
// of PostTextFiles, the commit markers and staged files of a pack, and
// files in the scratch directory.
// None of them is damage, and --fix leaves every one alone: the next run
// finishes the work from them, and without them it would lose or double
// mail. A damaged journal that the import set aside is reported for the
// sysop to look at.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_STAGING_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_STAGING_H_

#include <string>

#include "check_tree.h"
#include "data/base_replace.h"

namespace kelvo::data_tool {

// The journals in the data directory and the staging directories beside the
// scratch directory.
void CheckJournals(TCheckTree& tree, TCheckReport& report);

// A replacement of the base's files (a pack) that stopped: its commit
// marker, or staged files without one.
void CheckReplacement(TCheckTree& tree, TCheckReport& report, const std::string& base_path,
                      const TReplaceSet& set);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_STAGING_H_
