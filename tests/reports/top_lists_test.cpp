// GenerateTopLists run in-process on a BbsTree of each test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "data/user.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "platform/permission_refusals.h"
#include "runner/status.h"
#include "support/bbs_tree.h"
#include "support/fault_env.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

class TopListsTest : public ::testing::Test {
 protected:
  // The process's section; file names are made absolute in the tree.
  void SetIni(const std::string& section_lines) {
    tree_.SetIni("[GenerateTopLists]\r\n" + section_lines);
  }

  void AddUser(const std::string& name, int32_t calls, int32_t posts = 0,
               uint16_t downloads = 0, int32_t uploads = 0, uint32_t flags = 0,
               const std::string& alt = "") {
    TUserRec u{};
    u.PermIndex = static_cast<uint32_t>(users_.size() + 1);
    u.UserFlags = flags;
    u.Name.Assign(name);
    u.AltName.Assign(alt);
    u.Calls = calls;
    u.Posts = posts;
    u.Downloads = downloads;
    u.Uploads = uploads;
    users_.push_back(u);
  }

  void WriteUsers() {
    WriteFileBytes(dir_ / "data/users.dat",
                   std::string(reinterpret_cast<const char*>(users_.data()),
                               users_.size() * sizeof(TUserRec)));
  }

  std::string Log() { return ReadFileBytes(tree_.LogName()); }

  // The log's lines as mark and text, without the stamp, with "#" for the
  // measured seconds of a results line.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string log = Log();
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find("\r\n", start);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(start, end - start);
      start = end + 2;
      // "+ NNN DD HH:II:SS  text"
      if (line.size() < 19) continue;
      line = line.substr(0, 2) + line.substr(19);
      line = std::regex_replace(line, std::regex(" in [0-9]+\\.[0-9][0-9]s$"), " in #s");
      lines.push_back(line);
    }
    return lines;
  }

  test::BbsTree tree_;
  const test::TempDir& dir_ = tree_.RootDir();
  std::vector<TUserRec> users_;
};

// One line per position 1..99: name and value between bars.
std::string RankTemplate() {
  std::string t;
  for (int i = 1; i <= 99; ++i) t += "@NA" + ZeroPad2(i) + "|@DA" + ZeroPad2(i) + "\r\n";
  return t;
}

TEST_F(TopListsTest, KeepsTheBestNinetyNineWhateverTheFileOrder) {
  // 150 eligible users with distinct call counts, in shuffled file order,
  // among accounts that must never show however many calls they have.
  std::vector<int> calls(150);
  for (int i = 0; i < 150; ++i) calls[i] = 1000 + 7 * i;
  std::shuffle(calls.begin(), calls.end(), std::mt19937(42));
  for (int i = 0; i < 150; ++i) {
    AddUser("User" + std::to_string(calls[i]), calls[i]);
    if (i == 20) AddUser("Gone", 900000, 0, 0, 0, ufDeleted);
    if (i == 60) AddUser("Hidden", 900001, 0, 0, 0, ufNoTopList);
    if (i == 90) AddUser("SysOp", 900002);
    if (i == 120) AddUser("Real Name", 900003, 0, 0, 0, 0, "Handle");
  }
  WriteUsers();
  WriteFileBytes(dir_ / "exclude.txt", "; staff\r\n\r\n   sysop   \r\nhandle\r\n");
  WriteFileBytes(dir_ / "rank.tpl", RankTemplate());

  for (int sort_top : {1, 0}) {
    SCOPED_TRACE(sort_top);
    SetIni("top_call=1\r\nsort_top=" + std::to_string(sort_top) + "\r\nexclude_list=" +
           (dir_ / "exclude.txt") + "\r\ntop_call_template=" + (dir_ / "rank.tpl") +
           "\r\ntop_call_output=" + (dir_ / "rank.out") +
           "\r\ntop_call_namelen=8\r\ntop_call_datalen=6\r\n");
    GenerateTopLists();

    std::vector<int> want(150);
    for (int i = 0; i < 150; ++i) want[i] = 1000 + 7 * i;
    if (sort_top == 1) std::reverse(want.begin(), want.end());
    std::string expected;
    for (int i = 0; i < 99; ++i) {
      std::string n = std::to_string(want[i]);
      expected += "User" + n + "|" + PadLeft(IntToCommaStr(want[i]), 6) + "\r\n";
    }
    EXPECT_EQ(ReadFileBytes(dir_ / "rank.out"), expected);
  }
}

TEST_F(TopListsTest, TemplateFilling) {
  AddUser("Sysop", 12345);
  AddUser("Bob", 7, 0, 0, 0, 0, "Robert");
  WriteUsers();
  struct Case {
    const char* name;
    std::optional<std::string> tpl;  // none: the template file is missing
    int namelen, datalen;
    std::optional<std::string> out;  // none: no output file is written
  };
  const Case cases[] = {
      {"name and value widths", "@NA01 @DA01\r\n", 10, 8, "Sysop        12,345\r\n"},
      {"cut to the widths", "[@NA01][@DA01][@NA02]", 3, 3, "[Sys][12,][Bob]"},
      {"positions past the list", "@NA03=@DA03 @NA00=@DA00 @NA99", 8, 3,
       "Nobody  =  0 Nobody  =  0 Nobody  "},
      {"not two digits", "@NA1x @DAx1 @NA 1", 10, 8, "@NA1x @DAx1 @NA 1"},
      {"unknown and lower-case codes", "@XY @de @@DE", 10, 8, "@XY @de @@DE"},
      {"description and Ctrl-Z", "\x1b[1;33m\xC9\xCD @DE \xCD\xBB\r\n\x1aignored @DE",
       10, 8, "\x1b[1;33m\xC9\xCD Top guys \xCD\xBB\r\n"},
      {"Ctrl-Z inside a placeholder", "a@NA0\x1a" "1", 10, 8, "a@NA0"},
      {"template ends inside a placeholder", "a@NA0", 10, 8, "a@NA0"},
      {"template ends after @", "x@", 10, 8, "x@"},
      {"missing template", std::nullopt, 10, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir files;
    if (c.tpl) WriteFileBytes(files / "t.tpl", *c.tpl);
    SetIni("top_call=1\r\nno_user=Nobody\r\nexclude_list=" + (files / "none.txt") +
           "\r\ntop_call_template=" + (files / "t.tpl") + "\r\ntop_call_output=" +
           (files / "t.out") + "\r\ntop_call_desc=Top guys\r\ntop_call_namelen=" +
           std::to_string(c.namelen) + "\r\ntop_call_datalen=" + std::to_string(c.datalen) +
           "\r\n");
    GenerateTopLists();
    if (c.out) {
      EXPECT_EQ(ReadFileBytes(files / "t.out"), *c.out);
    } else {
      EXPECT_FALSE(FileExist(files / "t.out"));
    }
  }
  // The missing template: a results line of its own, and no list counted.
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{
                "+ Process: Generating Top Lists",
                "+   Top Callers",
                "+ Results: Template not found in #s",
                "+ Results: Created 0 list(s) in #s",
            }));
  EXPECT_EQ(log[2], "+ Results: Created 1 list(s) in #s");
}

TEST_F(TopListsTest, FiveKindsTheirValuesAndSwitches) {
  //      name     calls posts   dl  ul
  AddUser("Ann",       8,    1,  40,  3);  // ratio 12.5 rounds to 12
  AddUser("Ben",       8,    3,   2, 90);  // ratio 37.5 rounds to 38
  AddUser("Cy",        0,  500, 65535, 1);  // no calls: ratio 0
  AddUser("Di",     1200, 3000,   7, 20);  // ratio 250
  WriteUsers();
  WriteFileBytes(dir_ / "t.tpl", "@DE:@NA01=@DA01,@NA02=@DA02,@NA03=@DA03,@NA04=@DA04\r\n");
  std::string ini = "top_call=true\r\ntop_post=1\r\ntop_dl=1\r\ntop_ul= 1 \r\ntop_pcr=1\r\n"
                    "exclude_list=" + (dir_ / "none.txt") + "\r\n";
  for (const char* kind : {"call", "post", "dl", "ul", "pcr"}) {
    std::string p = std::string("top_") + kind + "_";
    ini += p + "template=" + (dir_ / "t.tpl") + "\r\n" + p + "output=" + (dir_ / kind) +
           ".out\r\n" + p + "desc=" + kind + "\r\n" + p + "namelen=3\r\n" + p +
           "datalen=6\r\n";
  }
  SetIni(ini);
  GenerateTopLists();

  EXPECT_FALSE(FileExist(dir_ / "call.out"));  // only the value 1 switches on
  EXPECT_EQ(ReadFileBytes(dir_ / "post.out"), "post:Di = 3,000,Cy =   500,Ben=     3,Ann=     1\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "dl.out"), "dl:Cy =65,535,Ann=    40,Di =     7,Ben=     2\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "ul.out"), "ul:Ben=    90,Di =    20,Ann=     3,Cy =     1\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "pcr.out"), "pcr:Di =   250,Ben=    38,Ann=    12,Cy =     0\r\n");

  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                           "+ Process: Generating Top Lists",
                           "+   Top Posts",
                           "+   Top Downloaders",
                           "+   Top Uploaders",
                           "+   Top Post/Call Ratio",
                           "+ Results: Created 4 list(s) in #s",
                       }));
}

TEST_F(TopListsTest, MissingUsersFileSkipsEveryListSilently) {
  WriteFileBytes(dir_ / "t.tpl", "@NA01\r\n");
  SetIni("top_call=1\r\ntop_post=1\r\ntop_call_template=" + (dir_ / "t.tpl") +
         "\r\ntop_call_output=" + (dir_ / "t.out") + "\r\n");
  GenerateTopLists();
  EXPECT_FALSE(FileExist(dir_ / "t.out"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                           "+ Process: Generating Top Lists",
                           "+   Top Callers",
                           "+   Top Posts",
                           "+ Results: Created 0 list(s) in #s",
                       }));
}

// A "users.dat" this user may not open (another user's, and the program
// runs as "nobody") is no lock to wait for: refused at once, named in the
// log, and the process ends with a warning instead of passing for done.
TEST_F(TopListsTest, AUsersFileOfAnotherUserIsAWarning) {
  AddUser("Sysop", 1);
  WriteUsers();
  WriteFileBytes(dir_ / "t.tpl", "@NA01\r\n");
  SetIni("top_call=1\r\ntop_call_template=" + (dir_ / "t.tpl") + "\r\ntop_call_output=" +
         (dir_ / "t.out") + "\r\n");
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir_ / "data/users.dat").c_str(), 0), 0);
  test::PeerProcess other_user;
  ASSERT_TRUE(other_user.StartFunction(
      [] {
        // As root, the kernel would grant everything: drop to "nobody".
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        FaultEnv counting;
        SetEnv(&counting);
        SetPermissionReport(LogPermissionRefused);
        GenerateTopLists();
        return counting.Counters().sleeps == 0 ? 0 : 11;
      },
      30));
  EXPECT_EQ(other_user.Wait(30000), 0);
  EXPECT_FALSE(FileExist(dir_ / "t.out"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                           "+ Process: Generating Top Lists",
                           "+   Top Callers",
                           "! Access denied to " + (dir_ / "data/users.dat") +
                               ": the user this runs as may not use it",
                           "!   Cannot open " + (dir_ / "data/users.dat") +
                               " (error 5); Top Callers not written",
                           "+ Results: Created 0 list(s) in #s",
                           "! Status: WARNING",
                       }));
}

// An output named like its template (here through a second spelling of the
// same file) would empty the template: the list is refused and the
// template stays.
TEST_F(TopListsTest, OutputOverItsOwnTemplateIsRefused) {
  AddUser("Sysop", 1);
  WriteUsers();
  WriteFileBytes(dir_ / "t.tpl", "@NA01\r\n");
  SetIni("top_call=1\r\ntop_call_template=" + (dir_ / "t.tpl") + "\r\ntop_call_output=" +
         (dir_ / "data/../t.tpl") + "\r\n");
  GenerateTopLists();
  EXPECT_EQ(ReadFileBytes(dir_ / "t.tpl"), "@NA01\r\n");
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "!   Output " + (dir_ / "data/../t.tpl") +
                        " is the template itself; list not written");
  EXPECT_EQ(log[3], "+ Results: Created 0 list(s) in #s");
}

// An output that cannot be created is an I/O error of a plain file
// operation: the run ends with its code instead of counting the list.
TEST_F(TopListsTest, OutputThatCannotBeCreatedEndsTheRun) {
  AddUser("Sysop", 1);
  WriteUsers();
  WriteFileBytes(dir_ / "t.tpl", "@NA01\r\n");
  SetIni("top_call=1\r\ntop_call_template=" + (dir_ / "t.tpl") + "\r\ntop_call_output=" +
         (dir_ / "no/such/dir/t.out") + "\r\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GenerateTopLists(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace kelvo
