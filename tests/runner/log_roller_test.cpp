/*
 * Writes lines through TLogRoller in a temporary directory and compares the bytes and the file
 * names left behind. A ScreenEnv comes first in each test, because the stamps, the header date and
 * the daily file names are checked against its fixed clock. The constructor arguments after the
 * name are the log level, the kind of rolling (0 none, 1 by size, 2 by day), the number of files
 * to keep and the size limit in units of 1024 bytes. Daily files are thinned out when a roller is
 * constructed, while rolling by size happens inside Add.
 */
#include "runner/log_roller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "screen_env.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::ScreenEnv;
using test::TempDir;
using test::WriteFileBytes;

// Sorted, so that a comparison does not depend on the order in which the directory is listed.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LogRollerTest, LineForms) {
  ScreenEnv env;  // Tue Nov 14 2023 22:13:20
  TempDir dir;
  {
    TLogRoller log(dir / "kelvo.log", 2, 0, 5, 500);
    ASSERT_TRUE(log.Opened());
    EXPECT_EQ(log.FileName(), dir / "kelvo.log");
    log.Add(kLogBlank, 1, ' ', "");
    log.Add(kLogHeader, 1, ' ', "KELVO");
    log.Add(kLogStamped, 1, '+', "Process: Purging Message Bases");
    log.Add(kLogStamped, 2, '!', "Status: WARNING");
    log.Add(kLogStamped, 3, '-', "EXEC PackFileBases");  // above the level
    // The stamp can be changed between two lines. The dashes of a header follow its width, so the
    // title stays in line with the messages: 17 dashes for the 15 characters of the long stamp, 7
    // for the 5 of this one.
    log.Stamp = "HH:II";
    // A line is cut at 255 characters before its CR LF: mark, stamp and spaces take 9 here, which
    // leaves 246 of the 300.
    log.Add(kLogStamped, 1, '+', std::string(300, 'x'));
    log.Add(kLogHeader, 1, ' ', "KELVO");
  }
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.log"),
            "\r\n"
            "-----------------  KELVO Tue, Nov 14 2023 (loglevel 2)\r\n"
            "+ Nov 14 22:13:20  Process: Purging Message Bases\r\n"
            "! Nov 14 22:13:20  Status: WARNING\r\n"
            "+ 22:13  " + std::string(246, 'x') + "\r\n"
            "-------  KELVO Tue, Nov 14 2023 (loglevel 2)\r\n");
}

TEST(LogRollerTest, AppendsToWhatIsThereAndLevelZeroSilences) {
  ScreenEnv env;
  TempDir dir;
  WriteFileBytes(dir / "kelvo.log", "old\r\n");
  {
    TLogRoller log(dir / "kelvo.log", 1, 0, 5, 500);
    log.Add(kLogStamped, 1, '+', "new");
  }
  {
    // Level 0 lets no level 1 line through, not even a blank one, so the file keeps just what the
    // earlier roller added.
    TLogRoller log(dir / "kelvo.log", 0, 0, 5, 500);
    log.Add(kLogStamped, 1, '+', "silenced");
    log.Add(kLogBlank, 1, ' ', "");
  }
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.log"), "old\r\n+ Nov 14 22:13:20  new\r\n");
}

// Two runs that share a log (started together, or one while the other
// still runs) each add their lines at its end.
TEST(LogRollerTest, RunsThatShareALogKeepEachOthersLines) {
  ScreenEnv env;
  TempDir dir;
  TLogRoller first(dir / "kelvo.log", 1, 0, 5, 500);
  TLogRoller second(dir / "kelvo.log", 1, 0, 5, 500);
  first.Add(kLogHeader, 1, ' ', "KELVO");
  second.Add(kLogHeader, 1, ' ', "KELVO");
  first.Add(kLogStamped, 1, '+', "Startup using first.ini");
  second.Add(kLogStamped, 1, '+', "Startup using second.ini");
  // Read while both rollers are still open: the lines stand in the order of the calls, so an Add
  // must not hold its line back until the roller closes.
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.log"),
            "-----------------  KELVO Tue, Nov 14 2023 (loglevel 1)\r\n"
            "-----------------  KELVO Tue, Nov 14 2023 (loglevel 1)\r\n"
            "+ Nov 14 22:13:20  Startup using first.ini\r\n"
            "+ Nov 14 22:13:20  Startup using second.ini\r\n");
}

// A name from outside (a file name with a line end in it) cannot forge a
// line of its own, nor reach the terminal that shows the log.
TEST(LogRollerTest, ControlCharactersAreShownEscaped) {
  ScreenEnv env;
  TempDir dir;
  {
    TLogRoller log(dir / "kelvo.log", 1, 0, 5, 500);
    // Line feed, escape and delete each become four visible characters, such as \x0A. The two
    // leading spaces of the message are kept and follow the two that separate it from the stamp.
    log.Add(kLogStamped, 1, '!', "  Unknown inbound file a\nb\x1b[2J\x7f.pkt");
  }
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.log"),
            "! Nov 14 22:13:20    Unknown inbound file a\\x0Ab\\x1B[2J\\x7F.pkt\r\n");
}

TEST(LogRollerTest, NameWithoutExtensionGetsADot) {
  ScreenEnv env;
  TempDir dir;
  test::MakeDirs(dir / "logs.d");
  // The dot in the directory name must not be taken for the start of an extension, or BaseName
  // would end at logs.
  TLogRoller log(dir / "logs.d/kelvo", 2, 0, 5, 500);
  EXPECT_TRUE(log.Opened());
  EXPECT_EQ(log.BaseName, dir / "logs.d/kelvo");
  EXPECT_EQ(log.FileName(), dir / "logs.d/kelvo.");
  EXPECT_TRUE(FileExist(dir / "logs.d/kelvo."));
}

TEST(LogRollerTest, UnopenableFileIgnoresEveryLine) {
  ScreenEnv env;
  TempDir dir;
  TLogRoller log(dir / "missing/kelvo.log", 2, 0, 5, 500);
  EXPECT_FALSE(log.Opened());
  // With no open file the line is dropped without an error, and the absent directory is not
  // created along the way.
  log.Add(kLogStamped, 1, '+', "lost");
  EXPECT_FALSE(DirExists(dir / "missing"));
}

TEST(LogRollerTest, RollsNumberedCopiesBySize) {
  ScreenEnv env;
  TempDir dir;
  const std::string line(99, 'a');  // 120 bytes with mark, stamp and CR LF
  WriteFileBytes(dir / "kelvo.3.log", "oldest");
  WriteFileBytes(dir / "kelvo.1.log", "newest");
  {
    TLogRoller log(dir / "kelvo.log", 2, 1, 3, 1);
    // After eight lines the file has 960 bytes, so the ninth still goes in and takes it to 1080.
    // The size is compared before a line is written, which is why the roll waits for the next Add.
    for (int i = 0; i < 9; i++) log.Add(kLogStamped, 1, '+', line);  // 1080 bytes
    EXPECT_EQ(FileSizeOf(dir / "kelvo.log"), 1080);
    EXPECT_EQ(ReadFileBytes(dir / "kelvo.1.log"), "newest");  // no roll until past 1024
    log.Add(kLogStamped, 1, '+', "first of the new file");
  }
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.log"), "+ Nov 14 22:13:20  first of the new file\r\n");
  // The roll moves each file up one number: kelvo.1.log becomes kelvo.2.log and the full log
  // becomes kelvo.1.log. The limit of three counts the current log too, so two numbered copies
  // remain and the oldest is gone.
  EXPECT_EQ(FileSizeOf(dir / "kelvo.1.log"), 1080);
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.2.log"), "newest");
  EXPECT_FALSE(FileExist(dir / "kelvo.3.log"));
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{"kelvo.1.log", "kelvo.2.log", "kelvo.log"}));
}

TEST(LogRollerTest, NoRollWithoutKeptFilesOrWithoutSizeRolling) {
  ScreenEnv env;
  for (int type : {0, 1}) {
    TempDir dir;
    {
      // Type 0 gets five files to keep and type 1 gets none; either setting alone must prevent a
      // roll. The 30 lines of 121 bytes make 3630, well past the limit of 1024.
      TLogRoller log(dir / "kelvo.log", 2, static_cast<uint8_t>(type), type == 1 ? 0 : 5, 1);
      for (int i = 0; i < 30; i++) log.Add(kLogStamped, 1, '+', std::string(100, 'a'));
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"kelvo.log"})) << type;
  }
}

TEST(LogRollerTest, DailyFilesKeepTheNewestAndNothingElseIsTouched) {
  ScreenEnv env;  // today is 20231114
  TempDir dir;
  const std::vector<std::string> old_days = {"kelvo.20231109.log", "kelvo.20231110.log",
                                             "kelvo.20231111.log", "kelvo.20231112.log",
                                             "kelvo.20231113.log"};
  // Each file holds its own name as content, so a later comparison can tell an untouched file from
  // one renamed or written over.
  for (const std::string& n : old_days) WriteFileBytes(dir / n, n);
  // Names that begin like the log but are no daily file of it.
  const std::vector<std::string> others = {"kelvo.ini", "kelvo.log", "kelvo.1.log",
                                           "kelvo-old.log", "kelvo.2023111.log",
                                           "kelvo.20231101.txt", "kelvo.2023110x.log"};
  for (const std::string& n : others) WriteFileBytes(dir / n, n);
  {
    // With today's file there are six daily files and three may stay, so those of the 9th, 10th
    // and 11th go. The date in the name decides, as the files were all written just now.
    TLogRoller log(dir / "kelvo.log", 2, 2, 3, 500);
    EXPECT_EQ(log.Extension, ".20231114.log");
    log.Add(kLogStamped, 1, '+', "today");
  }
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"kelvo.20231112.log", "kelvo.20231113.log",
                                   "kelvo.20231114.log"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.Path()), expected);
  for (const std::string& n : others) EXPECT_EQ(ReadFileBytes(dir / n), n);

  // A second run on the same day appends and deletes nothing.
  WriteFileBytes(dir / "kelvo.20231101.log", "older still");
  {
    TLogRoller log(dir / "kelvo.log", 2, 2, 3, 500);
    log.Add(kLogStamped, 1, '+', "again");
  }
  // Four daily files exist at this point although three are to be kept, because today's file was
  // already there when the roller started.
  EXPECT_TRUE(FileExist(dir / "kelvo.20231101.log"));
  EXPECT_EQ(ReadFileBytes(dir / "kelvo.20231114.log"),
            "+ Nov 14 22:13:20  today\r\n+ Nov 14 22:13:20  again\r\n");

  // The next day's first run deletes down to three again.
  env.now += 86400;
  { TLogRoller log(dir / "kelvo.log", 2, 2, 3, 500); }
  // Constructing the roller is enough, no line has to be added. The new file of the 15th makes
  // five, so the two oldest go, and the 1st and the 12th are those.
  EXPECT_FALSE(FileExist(dir / "kelvo.20231101.log"));
  EXPECT_FALSE(FileExist(dir / "kelvo.20231112.log"));
  EXPECT_TRUE(FileExist(dir / "kelvo.20231113.log"));
  EXPECT_TRUE(FileExist(dir / "kelvo.20231115.log"));
  for (const std::string& n : others) EXPECT_TRUE(FileExist(dir / n)) << n;
}

TEST(LogRollerTest, DailyWithoutKeptFilesWritesThePlainFile) {
  ScreenEnv env;
  TempDir dir;
  WriteFileBytes(dir / "kelvo.20200101.log", "x");
  {
    // Keeping 0 files switches daily naming off altogether: the log has no date in its name, and a
    // dated file from before is not deleted.
    TLogRoller log(dir / "kelvo.log", 2, 2, 0, 500);
    log.Add(kLogStamped, 1, '+', "plain");
  }
  EXPECT_TRUE(FileExist(dir / "kelvo.log"));
  EXPECT_TRUE(FileExist(dir / "kelvo.20200101.log"));
}

}  // namespace
}  // namespace kelvo
