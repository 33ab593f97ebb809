/*
 * Measures the fixed-size record files against the sizes of their record types, and the numbers
 * that tie them together against each other. CheckListFiles handles the configuration, its
 * directories and the list files. NodeIndexes gathers the node numbers into a set, which callers
 * hand to CheckLinkFile for each base, so that the node list need not be read again for every link
 * file. All of it only reports; nothing here writes to a file.
 */
#include "check_records.h"

#include <map>

#include "common/strings.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/msg_base.h"
#include "data/user.h"
#include "echomail/pkt_dupe.h"

namespace kelvo::data_tool {

namespace {

// The in-memory size of a record type is taken as its size on disk, so a change to one of those
// types changes what this check accepts.
struct TListFile {
  const char* Name;
  int64_t RecSize;
};

const TListFile kListFiles[] = {
    {kMsgBasesFile, sizeof(TMsgBaseRec)},  {kFileBasesFile, sizeof(TFileBaseRec)},
    {kEchoNodesFile, sizeof(TEchoNodeRec)}, {kArchiversFile, sizeof(TArchiveRec)},
    {kUsersFile, sizeof(TUserRec)},         {kDupeFileName, sizeof(TDupeKey)},
};

// Records that share a permanent number: settings and link files that name
// it reach only the first.
template <typename Rec>
void CheckUniqueIndexes(TCheckReport& report, const std::string& name, const char* what) {
  // Index values 3, 5 and 3 give 3 the positions 0 and 2, and so one finding for both records. The
  // map is sorted, so findings come in the order of the numbers.
  std::map<int64_t, std::vector<int64_t>> positions;
  std::vector<Rec> records = ReadRecords<Rec>(name);
  for (size_t i = 0; i < records.size(); ++i) {
    positions[records[i].Index].push_back(static_cast<int64_t>(i));
  }
  for (const auto& [index, at] : positions) {
    if (at.size() < 2) continue;
    report.Add(name, std::string(what) + " " + NumberList(at, "") + " share the Index " +
                         IntToStr(index) + " (records counted from 0)");
  }
}

}  // namespace

void CheckListFiles(TCheckTree& tree, TCheckReport& report) {
  // The configuration must be exactly one record; two whole ones are a problem here, though they
  // would pass the test used for the list files below.
  int64_t config_size = tree.Size(tree.ConfigName());
  if (config_size != static_cast<int64_t>(sizeof(TSystemConfigRec))) {
    report.Add(tree.ConfigName(), IntToStr(config_size) + " bytes instead of one record of " +
                                      IntToStr(sizeof(TSystemConfigRec)));
  }
  const TSystemConfigRec& cfg = tree.Cfg();
  const std::pair<const char*, std::string> dirs[] = {
      {"system", cfg.SystemPath.Str()}, {"data", cfg.DataPath.Str()}, {"message base", cfg.MsgsPath.Str()}};
  for (const auto& [what, dir] : dirs) {
    if (!tree.IsDir(dir)) {
      report.Add(tree.ConfigName(), std::string("the ") + what + " directory \"" + dir + "\" does not exist");
    }
  }
  // RecordSizeProblem finds nothing wrong with a size below zero or of zero, so only a file with a
  // partial record is reported.
  for (const TListFile& f : kListFiles) {
    std::string name = DataFileName(f.Name);
    std::string problem = RecordSizeProblem(tree.Size(name), f.RecSize, "records");
    if (!problem.empty()) report.Add(name, problem);
  }
  CheckUniqueIndexes<TMsgBaseRec>(report, MsgBasesFileName(), "records");
  CheckUniqueIndexes<TFileBaseRec>(report, FileBasesFileName(), "records");
  CheckUniqueIndexes<TEchoNodeRec>(report, EchoNodesFileName(), "records");
}

// Nodes that share a number become one member of the set; CheckUniqueIndexes is what reports them.
std::set<int32_t> NodeIndexes() {
  std::set<int32_t> nodes;
  for (const TEchoNodeRec& n : ReadRecords<TEchoNodeRec>(EchoNodesFileName())) {
    nodes.insert(static_cast<int32_t>(n.Index));  // a copy: the field is packed
  }
  return nodes;
}

void CheckLinkFile(TCheckTree& tree, TCheckReport& report, const std::string& name,
                   const std::set<int32_t>& nodes) {
  std::string found = tree.Locate(report, name);
  // A base without a link file is no problem.
  if (found.empty()) return;
  std::string problem = RecordSizeProblem(tree.Size(found), sizeof(int32_t), "node numbers");
  if (!problem.empty()) report.Add(found, problem);
  // Size and contents are judged apart, so one file can get two findings. A number that is linked
  // twice and unknown is listed twice.
  std::vector<int64_t> unknown;
  for (int32_t node : ReadRecords<int32_t>(found)) {
    if (!nodes.count(node)) unknown.push_back(node);
  }
  if (!unknown.empty()) {
    report.Add(found, "links " + NumberList(unknown, "") + (unknown.size() == 1 ? " names" : " name") +
                          " no node of " + kEchoNodesFile);
  }
}

}  // namespace kelvo::data_tool
