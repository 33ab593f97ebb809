// kelvo-data check [--fix] [DIR]: reads a whole BBS tree and reports in one
// table what is wrong with it, file by file (see the check_*.h files for
// what each part looks at). Without --fix no file is changed; with it, what
// can be mended without loss is mended and the table says how. Exit status
// 0 when nothing is wrong (any more), 1 otherwise, 2 for a wrong command.
#include "check_listings.h"
#include "check_msg_bases.h"
#include "check_records.h"
#include "check_staging.h"
#include "check_tree.h"
#include "commands.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/msg_base.h"

namespace kelvo::data_tool {

int CmdCheck(const std::vector<std::string>& args) {
  bool fix = false;
  std::string where;
  int named = 0;
  for (const std::string& a : args) {
    if (a == "--fix") {
      fix = true;
    } else if (!a.empty() && a[0] == '-') {
      named = 2;
    } else {
      where = a;
      ++named;
    }
  }
  if (named > 1) {
    Err("usage: kelvo-data check [--fix] [DIR]\n");
    return 2;
  }
  TCheckTree tree;
  std::string error;
  if (!tree.Load(where, &error)) {
    Err("kelvo-data check: " + error + "\n");
    return 1;
  }
  TCheckReport report;
  CheckListFiles(tree, report);
  const std::set<int32_t> nodes = NodeIndexes();
  CheckMsgBases(tree, report, nodes, fix);
  CheckListings(tree, report, nodes, fix);
  CheckJournals(tree, report);
  Out("BBS tree " + tree.Root() + " (" + tree.ConfigName().substr(tree.Root().size()) + ", " +
      IntToStr(static_cast<int64_t>(ReadRecords<TMsgBaseRec>(MsgBasesFileName()).size())) +
      " message bases, " +
      IntToStr(static_cast<int64_t>(ReadRecords<TFileBaseRec>(FileBasesFileName()).size())) +
      " file bases)\n");
  Out(report.Table(tree.Root()));
  return report.Remaining() > 0 ? 1 : 0;
}

}  // namespace kelvo::data_tool
