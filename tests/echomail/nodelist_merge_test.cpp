/*
 * Builds directories of nodelist issues, plain and archived, runs MergeNodeLists over them and
 * compares the merged nodelist.txt with the lines expected from the newest issue of each list. The
 * fixture supplies the archivers, the INI file and helpers that write issues with a chosen file
 * time. That time matters because an issue without a dated header is dated by its file or its
 * archive, and the year outranks the day number in the extension. The last test wraps the
 * environment to make writes fail and to watch that the previous list stays in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "common/paths.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "echomail/nodelist_merge.h"
#include "platform/env_wrapper.h"
#include "runner/globals.h"
#include "support/archive_bytes.h"
#include "support/bbs_tree.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

// Seconds since 1970 of noon on 15 June of the year, local time.
int64_t MidYear(int year) {
  // Noon in the middle of the year is far from both year ends, so no time zone or clock change can
  // move the date into another year.
  CivilTime t;
  t.year = year;
  t.month = 6;
  t.day = 15;
  t.hour = 12;
  return CurrentEnv()->FromLocalTime(t);
}

uint32_t PackedMidYear(int year) { return PackDateTime(FileTimeToDateTime(MidYear(year))); }

TEST(CompareNodelists, HigherDayWithinAYearLaterYearOverAll) {
  // Expected is 1 when A is the newer issue and 2 when B is. Day 365 of 2024 loses to day 3 of
  // 2025 because the year is compared first; the same day in the same year gives 2.
  struct Case {
    const char* A;
    int YearA;
    const char* B;
    int YearB;
    int Expected;
  } cases[] = {
      {"nodelist.100", 2025, "nodelist.200", 2025, 2},
      {"nodelist.200", 2025, "nodelist.100", 2025, 1},
      {"nodelist.365", 2024, "nodelist.003", 2025, 2},
      {"nodelist.003", 2025, "nodelist.365", 2024, 1},
      {"nodelist.050", 2025, "nodelist.050", 2025, 2},
      {"nodelist.050", 2026, "nodelist.050", 2025, 1},
      {"nodelist.050", 2025, "", 1980, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    TNodelistEntry a{c.A, PackedMidYear(c.YearA)};
    // An empty name stands for no issue and gets date 0, so the 1980 in its table row is not used.
    TNodelistEntry b{c.B, c.B[0] ? PackedMidYear(c.YearB) : 0u};
    EXPECT_EQ(CompareNodelists(a, b), c.Expected);
  }
}

class MergeNodeListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lists = tree.Root() + "nodelist/";
    MakeDirs(lists);
    // The command templates take %1 as the archive, %2 as the files wanted and %3 as the directory
    // to unpack into.
    AddArchiver("ZIP", "unzip -o -qq %1 %2 -d %3");
    AddArchiver("ARJ", "arj e -y %1 %3 %2");
    merged = DataFileName("nodelist.txt");
  }

  void AddArchiver(const char* ext, const char* unpack) {
    TArchiveRec rec{};
    rec.OSType = kArcOsAny;
    rec.Active = 1;
    rec.Ext = ext;
    rec.UnpackCmd = unpack;
    EXPECT_TRUE(AppendRecord(ArchiversFileName(), &rec, sizeof rec));
  }

  // Writes an issue into lists, or into dir when one is given, as for files that are still to be
  // packed. The time is set after the writing, which would otherwise leave the present time on the
  // file.
  void Issue(const std::string& name, const std::string& text, int year,
             const std::string& dir = "") {
    const std::string path = (dir.empty() ? lists : dir) + name;
    WriteFileBytes(path, text);
    EXPECT_EQ(CurrentEnv()->SetFileTime(path, MidYear(year)), kIoOk);
  }

  // Packs the members (files of work) into lists + archive with the command.
  void Archive(const std::string& command, const std::string& archive,
               const std::string& members) {
    std::string output;
    // Changing into work first makes the archiver store bare member names. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(RunShell("cd '" + work + "' && " + command + " '" + lists + archive + "' " + members,
                       &output),
              0)
        << output;
  }

  // The nodefile value is a path without an extension; the issues are the files of that name with
  // a day number behind it. The keys are whole lines ending in CR LF and land in the same section.
  void Ini(const std::string& keys) {
    tree.SetIni("[MergeNodeLists]\r\nnodefile=" + lists + "nodelist\r\n" + keys);
  }

  BbsTree tree;
  std::string lists, merged;
  TempDir scratch;
  // Members are initialised in the order of declaration, so scratch has to stay above work.
  std::string work = scratch.Path();
};

const char* const kIssue100 =
    ";A Day 100 nodelist\r\nZone,2,Europe\r\nDown,5,Gone\r\n;S comment\r\n";
// The line in lower case tells whether stripping heeds case, and the Pvt line is there for
// strip_private.
const char* const kIssue200 =
    ";A Day 200 nodelist\r\nZone,2,Europe\r\nDown,5,Gone\r\ndown,6,lower case\r\n"
    "Pvt,7,Private\r\nHost,5020,Moscow\r\n";

TEST_F(MergeNodeListsTest, MergesTheNewestIssueWithoutComments) {
  Ini("");
  Issue("nodelist.100", kIssue100, 2025);
  Issue("nodelist.200", kIssue200, 2025);
  // The latest file time of the three, so it would win if the extension txt were taken for an
  // issue.
  Issue("nodelist.txt", "not an issue\r\n", 2026);
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged),
            "Zone,2,Europe\r\nDown,5,Gone\r\ndown,6,lower case\r\nPvt,7,Private\r\n"
            "Host,5020,Moscow\r\n");
  // The count is of nodefile entries, not of issues: two issues lie in the directory, but they
  // belong to one list.
  EXPECT_EQ(tree.ResultLine(), "Results: Merged 1 of 1 nodelist(s)");

  // Only the exact keyword Down is stripped, so the down line survives while Down and Pvt go.
  Ini("strip_down=true\r\nstrip_private=true\r\n");
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged),
            "Zone,2,Europe\r\ndown,6,lower case\r\nHost,5020,Moscow\r\n");
  EXPECT_FALSE(FileExist(DataFileName("nodelist.$$$")));
}

TEST_F(MergeNodeListsTest, AnIssueOfALaterYearWins) {
  Ini("");
  Issue("nodelist.365", "Zone,1,old year\r\n", 2024);
  Issue("nodelist.003", "Zone,1,new year\r\n", 2025);
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,1,new year\r\n");
}

TEST_F(MergeNodeListsTest, UnpacksArchivedIssues) {
  Ini("");
  Issue("nodelist.040", "Zone,1,plain 40\r\n", 2025);
  // Goes into work, not lists, so that day 45 can be reached only by unpacking the archive.
  Issue("nodelist.045", "Zone,1,zipped 45\r\n", 2025, work);
  // An archive's extension is a letter for the packer and the last two digits of the day: z45 is a
  // ZIP of day 45, which beats the plain day 40.
  Archive("zip -q -X", "nodelist.z45", "nodelist.045");
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,1,zipped 45\r\n");
  // Nothing unpacked may stay behind in the temporary directory.
  EXPECT_TRUE(ListDirectory(TempPath).empty());

  Issue("nodelist.050", "Zone,1,arj 50\r\n", 2025, work);
  // The archive's name is in upper case while the INI has it in lower case, and it must be found
  // all the same. The redirection travels in the members argument because that ends the shell
  // command.
  Archive("arj a -y", "NODELIST.A50", "nodelist.050 >/dev/null");
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,1,arj 50\r\n");
}

// unrar-free stamps what it extracts with the time of extraction: the issue
// of last year's day 360 in a RAR must not beat this year's day 3, which
// its header and its archive's time date. Each issue's closing Ctrl-Z stays
// out of the merged list.
TEST_F(MergeNodeListsTest, IssuesAreDatedByTheirHeaderNotByTheirExtraction) {
  // Extraction stamps the present time, so the years must follow the clock: dated that way, day
  // 360 would count as this year's and beat day 3.
  const int year = CurrentEnv()->LocalTime(CurrentEnv()->UnixNow()).year;
  AddArchiver("RAR", "unrar -x -f --extract-no-paths %1 %3");
  Ini("");
  const std::string y = std::to_string(year), last = std::to_string(year - 1);
  Issue("nodelist.003",
        ";A FidoNet Nodelist for Saturday, January 3, " + y + " -- Day number 003 : 12345\r\n"
        "Zone,2,This year\r\n\x1a",
        year);
  // The extension r60 has room for two digits only; the full day, 360, comes from the name of the
  // member.
  WriteFileBytes(lists + "nodelist.r60",
                 MakeRar({{"nodelist.360", ";A FidoNet Nodelist for Friday, December 26, " + last +
                                               " -- Day number 360 : 54321\r\nZone,2,Last year\r\n\x1a"}}));
  EXPECT_EQ(CurrentEnv()->SetFileTime(lists + "nodelist.r60", MidYear(year - 1)), kIoOk);
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,2,This year\r\n");

  // Without a header an issue is dated by its file, an extracted one by its
  // archive: the same.
  Issue("nodelist.003", "Zone,2,This year\r\n", year);
  WriteFileBytes(lists + "nodelist.r60", MakeRar({{"nodelist.360", "Zone,2,Last year\r\n"}}));
  EXPECT_EQ(CurrentEnv()->SetFileTime(lists + "nodelist.r60", MidYear(year - 1)), kIoOk);
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,2,This year\r\n");

  // The day number decides within one year; a later year's issue wins.
  Issue("nodelist.003", ";A Nodelist for Saturday, January 3, " + last + " -- Day number 003 : 1\r\nZone,2,Old\r\n",
        year);
  // The header puts day 3 in last year although its file time says this year. Both issues are then
  // of last year, and 360 beats 3.
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,2,Last year\r\n");
}

TEST_F(MergeNodeListsTest, AnUnpackedLinkIsNotAnIssue) {
  // An archive can hold a symbolic link, which the archiver restores: it
  // must not bring any other file of the system into the nodelist.
  Ini("");
  Issue("nodelist.040", "Zone,1,plain 40\r\n", 2025);
  WriteFileBytes(work + "secret", "password\r\n");
  ASSERT_EQ(RunShell("ln -s '" + work + "secret' '" + work + "nodelist.060'"), 0);
  // With -y zip stores the link itself; without it the archive would hold an ordinary file with
  // the target's text. By its number day 60 would beat day 40, so the plain issue wins only if the
  // link is passed over.
  Archive("zip -q -y", "nodelist.z60", "nodelist.060");
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,1,plain 40\r\n");
}

TEST_F(MergeNodeListsTest, JoinsTheNodelistsInTheirOrder) {
  const std::string other = tree.Root() + "other/";
  MakeDirs(other);
  Issue("othernet.010", ";comment\r\nZone,21,Other\r\n", 2025, other);
  Issue("nodelist.100", kIssue100, 2025);
  // The INI may spell a list's name and its directory in another case.
  tree.SetIni("[MergeNodeLists]\r\nnodefile=" + lists + "nodelist\r\nnodefile=" + tree.Root() +
              "OTHER/OTHERNET\r\nnodefile=" + other + "none\r\n");
  MergeNodeLists();
  // The lists follow the order of the nodefile lines, and the comment line of each issue is
  // dropped.
  EXPECT_EQ(ReadFileBytes(merged), "Zone,2,Europe\r\nDown,5,Gone\r\nZone,21,Other\r\n");
  EXPECT_EQ(tree.ResultLine(), "Results: Merged 3 of 3 nodelist(s)");
}

// Checks, whenever a nodelist issue is opened, that the system still has
// its merged list.
class WatchMergedList : public EnvWrapper {
 public:
  WatchMergedList(Env* target, std::string merged)
      : EnvWrapper(target), Merged(std::move(merged)) {}
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    // Matches the fixture's issue directory, so opening the merged list itself in the data
    // directory does not count.
    if (name.find("/nodelist/") != std::string::npos) {
      FileInfo info;
      // Once set, Missing stays set, so a gap at any single opening is still seen at the end. The
      // question goes to the wrapped environment directly.
      Missing = Missing || target()->GetFileInfo(Merged, &info) != kIoOk;
    }
    return EnvWrapper::OpenFile(name, options, file);
  }
  std::string Merged;
  bool Missing = false;
};

TEST_F(MergeNodeListsTest, ThePreviousListStaysUntilTheNewOneIsWhole) {
  Ini("");
  WriteFileBytes(merged, "previous\r\n");
  // An empty result must not replace a list that is there.
  MergeNodeLists();  // no issue at all
  EXPECT_EQ(ReadFileBytes(merged), "previous\r\n");

  Issue("nodelist.100", kIssue100, 2025);
  {
    FaultEnv faults;
    WatchMergedList watch(&faults, merged);
    ScopedEnv use(&watch);
    // Ten bytes end inside the first line, "Zone,2,Europe" with CR LF being 15, so the new list
    // breaks off partway.
    faults.FailWritesAfterBytes(10, kIoDiskWrite, "nodelist.");
    MergeNodeLists();  // the disk fills up
    EXPECT_FALSE(watch.Missing);
  }
  EXPECT_EQ(ReadFileBytes(merged), "previous\r\n");
  EXPECT_FALSE(FileExist(DataFileName("nodelist.$$$")));
  EXPECT_TRUE(tree.LogHas("Status: WARNING"));

  // The block's end has put the normal environment back, and the failed run must not hinder this
  // one.
  MergeNodeLists();
  EXPECT_EQ(ReadFileBytes(merged), "Zone,2,Europe\r\nDown,5,Gone\r\n");
}

}  // namespace
}  // namespace kelvo::test
