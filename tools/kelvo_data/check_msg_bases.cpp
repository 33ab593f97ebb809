#include "check_msg_bases.h"

#include <map>
#include <vector>

#include "check_jam.h"
#include "check_records.h"
#include "check_staging.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/base_replace.h"
#include "data/msg_base.h"
#include "msgbase/export_mark.h"
#include "msgbase/jam_records.h"
#include "msgbase/open_base.h"

namespace kelvo::data_tool {

namespace {

void CheckBase(TCheckTree& tree, TCheckReport& report, const std::string& base,
               const std::set<int32_t>& nodes, bool recorded, bool fix) {
  TJamFiles files;
  files.Base = base;
  files.Jhr = tree.Locate(report, base + ".jhr");
  files.Jdt = tree.Locate(report, base + ".jdt");
  files.Jdx = tree.Locate(report, base + ".jdx");
  files.Jlr = tree.Locate(report, base + ".jlr");
  if (recorded) CheckLinkFile(tree, report, base + ".lnk", nodes);
  std::string mark = tree.Locate(report, base + kExportMarkExt);
  if (!mark.empty() && tree.Size(mark) != 4) {
    report.Add(mark, IntToStr(tree.Size(mark)) + " bytes; an export mark is one 4-byte number");
  }
  CheckReplacement(tree, report, base, kJamReplaceSet);
  // Until the next run has finished a committed pack, the base's files are
  // partly old and partly new.
  if (tree.IsFile(CommitMarkerName(base, kJamReplaceSet))) return;
  // A base is made with its header info last: a run stopped while making
  // it leaves the other files empty and no (or a short) .jhr, and the next
  // run that stores into it makes it anew. With data in them, it is damage
  // that Kelvo leaves alone.
  const bool others_there = !files.Jdt.empty() || !files.Jdx.empty() || !files.Jlr.empty();
  const bool jhr_short = files.Jhr.empty() || tree.Size(files.Jhr) < static_cast<int64_t>(kJamHeaderInfoSize);
  if (jhr_short && others_there && !BaseFilesBesideHeaderHoldData(base)) {
    report.Add(base + ".jhr", "the making of the base stopped before its header info was written "
                              "(its other files are empty); the next run that purges it or stores "
                              "into it makes it anew");
    return;
  }
  if (files.Jhr.empty()) {
    if (!files.Jdt.empty() || !files.Jdx.empty()) {
      report.Add(base + ".jhr", "missing while the base's .jdt or .jdx is there: its messages "
                                "cannot be read");
    }
    return;
  }
  CheckJamBase(tree, report, files, fix);
}

}  // namespace

void CheckMsgBases(TCheckTree& tree, TCheckReport& report, const std::set<int32_t>& nodes, bool fix) {
  std::map<std::string, std::vector<int64_t>> named;  // base path ignoring case: records
  std::vector<TMsgBaseRec> records = ReadRecords<TMsgBaseRec>(MsgBasesFileName());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].FileName.Length() == 0) continue;
    named[LowerCase(MsgBasePath(records[i]))].push_back(static_cast<int64_t>(i));
  }
  for (const auto& [key, at] : named) {
    const std::string base = MsgBasePath(records[at.front()]);
    if (at.size() > 1) {
      report.Add(MsgBasesFileName(), "records " + NumberList(at, "") + " name the same base " + base +
                                         " (records counted from 0)");
    }
    if (!tree.IsDir(JustPath(base))) {
      report.Add(base, "the directory of the base (record " + IntToStr(at.front()) + ") does not exist");
      continue;
    }
    CheckBase(tree, report, base, nodes, true, fix);
  }
  // Bases on disk without a record: Import_MessageBase takes them in.
  const std::string dir = DirSlash(tree.Cfg().MsgsPath.Str());
  for (const DirEntry& e : tree.List(dir)) {
    if (!e.is_regular || !SameText(JustExt(e.name), "jhr")) continue;
    const std::string base = dir + StripExt(e.name);
    if (!named.count(LowerCase(base))) CheckBase(tree, report, base, nodes, false, fix);
  }
}

}  // namespace kelvo::data_tool
