// The file base processes and the lists beside them, each on a small tree
// of its own: the real program killed after each of its changes to the
// disk, and on a disk that fills up at each of its writes (under the data
// directory; the log elsewhere still writes), then run again. After each:
// every file listed once with its description, every listing whole for an
// outside reader, no base made twice, and each list whole and as a clean
// run makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/record_file.h"
#include "data/user.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"

namespace kelvo::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct ProcessCase {
  const char* process;
  // Makes the tree; returns the process's INI sections.
  std::function<std::string(BbsTree&)> setup;
  // What the tree holds after a clean run, read by an outside reader, in
  // a form a failure message shows.
  std::function<std::string(BbsTree&)> result;
  // The result of a clean run, written out by hand.
  std::string want;
};

std::string Listings(BbsTree& tree) {
  std::string s;
  for (const TFileBaseRec& base : tree.Bases()) {
    s += base.FileName.Str() + ":";
    for (const std::string& e : Sorted(ListedNames(base))) s += " [" + e + "]";
    s += ListingFaults(base) + "\n";
  }
  return s;
}

TUserRec User(const std::string& name, int32_t calls, int32_t posts) {
  TUserRec u{};
  u.Name.Assign(name);
  u.Calls = calls;
  u.Posts = posts;
  return u;
}

const ProcessCase kCases[] = {
    {"MassUpload",
     [](BbsTree& tree) {
       TFileBaseRec utils = tree.AddBase("utils");
       WriteFileBytes(utils.Path.Str() + "A.ZIP", "listed before");
       tree.List(utils, "A.ZIP", 13, {"Listed before"});
       WriteFileBytes(utils.Path.Str() + "B.ZIP", "bbb");
       WriteFileBytes(utils.Path.Str() + "C.TXT", "ccc");
       TFileBaseRec games = tree.AddBase("games");
       WriteFileBytes(games.Path.Str() + "D.ZIP", "ddd");
       WriteFileBytes(games.Path.Str() + "E.ZIP", "eee");
       return std::string("[MassUpload]\r\nimport_fileid=0\r\n");
     },
     Listings,
     "utils: [A.ZIP: Listed before] [B.ZIP: No Description] [C.TXT: No Description]\n"
     "games: [D.ZIP: No Description] [E.ZIP: No Description]\n"},
    {"Import_FILEBONE.NA",
     [](BbsTree& tree) {
       MakeDirs(tree.Root() + "echoes");
       WriteFileBytes(tree.Root() + "filebone.na",
                      "Area NODELIST  0 ! Weekly nodelists\r\n"
                      "Area FIDONEWS  0 ! The weekly news\r\n"
                      "Area SOFTWARE  0 ! Programs\r\n");
       return "[Import_FILEBONE.NA]\r\nfilename=" + tree.Root() + "filebone.na\r\nroot_dir=" +
              tree.Root() + "echoes/\r\n";
     },
     [](BbsTree& tree) {
       std::string s;
       for (const TFileBaseRec& b : tree.Bases()) {
         s += b.EchoTag.Str() + " " + std::to_string(b.Index) + " " + b.FileName.Str() + " " +
              b.Name.Str() + (DirExists(b.Path.Str()) ? "" : " (no directory)") + "\n";
       }
       return s;
     },
     "NODELIST 0 nodelist Weekly nodelists\n"
     "FIDONEWS 1 fidonews The weekly news\n"
     "SOFTWARE 2 software Programs\n"},
    {"GenerateAllFiles",
     [](BbsTree& tree) {
       TFileBaseRec utils = tree.AddBase("utils", "|14Utilities");
       tree.List(utils, "TOOL.ZIP", 2048, {"A tool", "with two lines"});
       tree.List(utils, "OLD.ZIP", 10, {"Gone"}, flfDeleted);
       TFileBaseRec games = tree.AddBase("games", "Games");
       tree.List(games, "CHESS.ZIP", 4096, {"Chess"});
       return "[GenerateAllFiles]\r\nfilename=" + tree.DataDir() + "allfiles.txt\r\n";
     },
     [](BbsTree& tree) { return ReadFileBytes(tree.DataDir() + "allfiles.txt"); },
     "\r\nUtilities\r\n=========\r\n\r\nFilename   Size    Date    Description\r\n" +
         std::string(79, '-') +
         "\r\nTOOL.ZIP\r\n          2,048  04/15/25  A tool\r\n" + std::string(27, ' ') +
         "with two lines\r\n" + std::string(79, '-') +
         "\r\nTotal files: 1 (0mb)\r\n\r\nGames\r\n=====\r\n\r\n"
         "Filename   Size    Date    Description\r\n" +
         std::string(79, '-') + "\r\nCHESS.ZIP\r\n          4,096  04/15/25  Chess\r\n" +
         std::string(79, '-') +
         "\r\nTotal files: 1 (0mb)\r\n\r\n* Total bases: 2\r\n* Total files: 2\r\n"
         "* Total  size: 0mb\r\n"},
    {"GenerateTopLists",
     [](BbsTree& tree) {
       const std::vector<TUserRec> users = {User("Alice", 30, 2), User("Bob", 50, 9),
                                            User("Carol", 10, 40)};
       WriteFileBytes(tree.DataDir() + "users.dat",
                      std::string(reinterpret_cast<const char*>(users.data()),
                                  users.size() * sizeof(TUserRec)));
       WriteFileBytes(tree.Root() + "top.tpl", "@NA01|@DA01\r\n@NA02|@DA02\r\n@NA03|@DA03\r\n");
       std::string s = "[GenerateTopLists]\r\nexclude_list=" + tree.Root() + "none.txt\r\n";
       for (const char* kind : {"call", "post"}) {
         const std::string k = std::string("top_") + kind + "_";
         s += std::string("top_") + kind + "=1\r\n" + k + "template=" + tree.Root() +
              "top.tpl\r\n" + k + "output=" + tree.DataDir() + kind + ".txt\r\n" + k +
              "namelen=6\r\n" + k + "datalen=3\r\n";
       }
       return s;
     },
     [](BbsTree& tree) {
       return ReadFileBytes(tree.DataDir() + "call.txt") + "--\r\n" +
              ReadFileBytes(tree.DataDir() + "post.txt");
     },
     "Bob   | 50\r\nAlice | 30\r\nCarol | 10\r\n--\r\nCarol | 40\r\nBob   |  9\r\nAlice |  2\r\n"},
    {"MergeNodeLists",
     [](BbsTree& tree) {
       MakeDirs(tree.Root() + "nodelist");
       WriteFileBytes(tree.Root() + "nodelist/nodelist.100",
                      ";A Day 100 nodelist\r\nZone,2,Europe\r\nHost,5020,Moscow\r\n;S note\r\n"
                      ",1,Node_one\r\n");
       return "[MergeNodeLists]\r\nnodefile=" + tree.Root() + "nodelist/nodelist\r\n";
     },
     [](BbsTree& tree) { return ReadFileBytes(tree.DataDir() + "nodelist.txt"); },
     "Zone,2,Europe\r\nHost,5020,Moscow\r\n,1,Node_one\r\n"},
};

class CrashFileProcessTest : public ::testing::TestWithParam<ProcessCase> {
 protected:
  void SetUp() override {
    const ProcessCase& c = GetParam();
    run.SetRunIni({c.process}, c.setup(tree));
    run.WriteConfig();
    // A fixed clock: every run dates what it makes alike.
    run.SetStandingFaults("clock:1744718400");
    run.Save();
    KelvoRun clean = run.Run();
    ASSERT_EQ(clean.status, 0) << clean.out << run.KelvoLog();
    ASSERT_EQ(c.result(tree), c.want) << run.KelvoLog();
  }

  BbsTree tree;
  RunTree run{tree.Root()};
};

TEST_P(CrashFileProcessTest, KilledAtEachChangeThenRunAgainEndsAsACleanRun) {
  const ProcessCase& c = GetParam();
  SweepFaults(run, {Fault::kKill, "", 60, 5}, [&](int64_t) { EXPECT_EQ(c.result(tree), c.want); });
}

TEST_P(CrashFileProcessTest, AFullDiskAtEachWriteThenSpaceBackEndsAsACleanRun) {
  const ProcessCase& c = GetParam();
  SweepFaults(
      run, {Fault::kFullDisk, tree.DataDir(), 60, 5},
      [&](int64_t) { EXPECT_EQ(c.result(tree), c.want); },
      [&](int64_t, const KelvoRun&) {
        for (const TFileBaseRec& base : tree.Bases()) EXPECT_EQ(ListingFaults(base), "");
        // The log says what failed, on a line of its own.
        EXPECT_NE(run.KelvoLog().find("\r\n! "), std::string::npos) << run.KelvoLog();
      });
}

INSTANTIATE_TEST_SUITE_P(Processes, CrashFileProcessTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                           std::string name = info.param.process;
                           name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                           name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace kelvo::test
