// The kelvo program itself, run in a scratch BBS tree: every way a start-up
// can fail, the switches, the normal end, and --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kelvo_run.h"
#include "common/paths.h"
#include "common/strings.h"
#include "app/processes.h"
#include "support/lock_holder.h"

namespace kelvo {
namespace {

using test::IniWithLog;
using test::MakeBbs;
using test::MaskedLog;
using test::RunKelvo;
using test::TempDir;
using test::WriteFileBytes;

// The plain line of the runner's own failure, as standard output shows it
// when it is not a terminal.
std::string FatalLine(const std::string& message) {
  std::string result = message + std::string(35 - message.size(), ' ');
  return "Load configuration         " + result + " FATAL\n";
}
const char kNoneComplete[] = "> Execution of 0 processes complete\n";

bool HasLogFiles(const std::string& root) {
  return !ListDirectory(root + "logs").empty() || FileExist(root + "kelvo.log");
}

// The SKIP and EXEC lines, in the order the switches are read.
std::vector<std::string> SwitchLines(const std::vector<std::string>& on) {
  std::vector<std::string> lines;
  for (const char* name : kSwitchReadingOrder) {
    bool enabled = false;
    for (const std::string& n : on) enabled |= n == name;
    lines.push_back(std::string("- TIME  ") + (enabled ? "EXEC " : "SKIP ") + name);
  }
  return lines;
}

TEST(KelvoRunTest, NoIniFileFound) {
  TempDir dir;
  MakeBbs(dir.Path());
  test::MakeDirs(dir / "kelvo.ini");  // a directory does not count
  for (const std::string& args : {std::string(), std::string("nightly"),
                                  std::string("-NOSCREEN")}) {
    test::KelvoRun r = RunKelvo(dir.Path(), args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, FatalLine("Missing file") + kNoneComplete) << args;
  }
  EXPECT_FALSE(HasLogFiles(dir.Path()));
  EXPECT_FALSE(DirExists(dir / "temputil"));
}

TEST(KelvoRunTest, IniFileThatCannotBeOpened) {
  TempDir dir;
  MakeBbs(dir.Path());
  WriteFileBytes(dir / "kelvo.ini", IniWithLog({"LinkMessages=true"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "", "KELVO_FAULT=fail_open:kelvo.ini:5");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, FatalLine("Unable to open") + kNoneComplete);
  EXPECT_FALSE(HasLogFiles(dir.Path()));
}

TEST(KelvoRunTest, ConfigurationMissingHereAndAtInitialisation) {
  TempDir dir;
  test::MakeDirs(dir / "logs");
  WriteFileBytes(dir / "kelvo.ini",
                 IniWithLog({"pelmar_directory=elsewhere/pelmar.dat", "LinkMessages=true"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, FatalLine("Missing PELMAR.DAT") + kNoneComplete);
  EXPECT_FALSE(HasLogFiles(dir.Path()));
}

TEST(KelvoRunTest, ConfigurationOfAnotherVersion) {
  TempDir dir;
  MakeBbs(dir.Path());
  for (const char* version : {"1.12 a3", "1.12 A4", ""}) {
    TSystemConfigRec config = test::SampleConfig(dir.Path());
    config.Version = version;
    test::WriteConfig(dir / "pelmar.dat", config);
    WriteFileBytes(dir / "kelvo.ini", IniWithLog({"LinkMessages=true"}));
    test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini");
    EXPECT_EQ(r.status, 1) << version;
    EXPECT_EQ(r.out, FatalLine("Version mismatch") + kNoneComplete) << version;
  }
  EXPECT_FALSE(HasLogFiles(dir.Path()));
}

TEST(KelvoRunTest, LogFileThatCannotBeOpened) {
  TempDir dir;
  MakeBbs(dir.Path());
  WriteFileBytes(dir / "kelvo.ini",
                 "[General]\r\nlogfile=" + dir.Path() + "missing/kelvo.log\r\nLinkMessages=true\r\n");
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, FatalLine("Cannot access logfile") + kNoneComplete);
  EXPECT_FALSE(DirExists(dir / "missing"));
  EXPECT_FALSE(HasLogFiles(dir.Path()));
}

TEST(KelvoRunTest, NoProcessEnabled) {
  TempDir dir;
  MakeBbs(dir.Path());
  WriteFileBytes(dir / "kelvo.ini", IniWithLog({"LinkMessages=yes", "PurgeMessageBases=2"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, FatalLine("No processes configured") + kNoneComplete);
  std::vector<std::string> expected = {
      "",
      "-----------------  KELVO DATE (loglevel 3)",
      "+ TIME  Startup using kelvo.ini",
  };
  for (const std::string& line : SwitchLines({})) expected.push_back(line);
  expected.push_back("+ TIME  Results: No processes configured in S.SSs");
  expected.push_back("! TIME  Status: FATAL");
  expected.push_back("+ TIME  Shutdown Runtime error (1)");
  EXPECT_EQ(MaskedLog(dir / "logs/kelvo.log"), expected);
}

TEST(KelvoRunTest, ConfigurationShorterThanOneRecordEndsWithDiskReadError) {
  TempDir dir;
  MakeBbs(dir.Path());
  std::string bytes = test::ReadFileBytes(dir / "pelmar.dat");
  WriteFileBytes(dir / "short.dat", bytes.substr(0, bytes.size() - 1));
  WriteFileBytes(dir / "kelvo.ini",
                 IniWithLog({"pelmar_directory=short.dat", "LinkMessages=true"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini");
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.out, kNoneComplete);
  EXPECT_FALSE(HasLogFiles(dir.Path()));
}

TEST(KelvoRunTest, NormalEnd) {
  TempDir dir;
  MakeBbs(dir.Path());
  test::MakeDirs(dir / "temputil/kept");
  WriteFileBytes(dir / "temputil/left.tmp", "from the last run");
  // TRUE and 1 switch a process on, yes does not.
  WriteFileBytes(dir / "nightly.ini",
                 IniWithLog({"PurgeMessageBases=TRUE", "LinkMessages=1", "PackMessageBases=yes"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "nightly -noscreen");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "") << "the screen is off";
  EXPECT_FALSE(FileExist(dir / "temputil/left.tmp"));
  EXPECT_TRUE(DirExists(dir / "temputil/kept"));

  std::vector<std::string> log = MaskedLog(dir / "logs/kelvo.log");
  std::vector<std::string> expected = {
      "",
      "-----------------  KELVO DATE (loglevel 3)",
      "+ TIME  Startup using nightly.ini",
  };
  for (const std::string& line : SwitchLines({"PurgeMessageBases", "LinkMessages"})) {
    expected.push_back(line);
  }
  ASSERT_GT(log.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  // The processes run in the running order and write their own lines.
  size_t i = expected.size();
  EXPECT_EQ(log[i], "+ TIME  Process: Purging Message Bases");
  size_t linking = i + 1;
  while (linking < log.size() && log[linking] != "+ TIME  Process: Linking Messages") linking++;
  ASSERT_LT(linking, log.size());
  for (size_t k = i; k < log.size(); k++) {
    EXPECT_TRUE(log[k].size() > 8 && log[k].substr(1, 7) == " TIME  ") << log[k];
  }
  EXPECT_EQ(log.back(), "+ TIME  Shutdown Normal (0)");

  // With the screen on and no terminal: one plain line per process.
  r = RunKelvo(dir.Path(), "nightly.ini");
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = test::SplitLines(r.out, "\n");
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].substr(0, 27), "Purging Message Bases      ");
  EXPECT_EQ(lines[1].substr(0, 27), "Linking Messages           ");
  for (int k = 0; k < 2; k++) {
    // ... status word, blanks, seconds: "DONE    0.42s".
    size_t blank = lines[k].rfind(' ');
    ASSERT_NE(blank, std::string::npos) << lines[k];
    EXPECT_TRUE(lines[k].ends_with("s") && test::MatchesAt(lines[k], lines[k].size() - 4, ".99s"))
        << lines[k];
    std::string before = StripRight(lines[k].substr(0, blank));
    EXPECT_TRUE(before.ends_with(" DONE") || before.ends_with(" WARNING") ||
                before.ends_with(" FATAL"))
        << lines[k];
  }
  EXPECT_EQ(lines[2], "> Execution of 2 processes complete");
}

// One run at a time per BBS: while another run holds the lock file, a run
// says so and ends at once, before it empties the scratch directory; the
// next run after it goes as ever. (A second run once emptied the scratch
// directory of the first under its pack.)
TEST(KelvoRunTest, ASecondRunLeavesTheBbsToTheFirst) {
  TempDir dir;
  MakeBbs(dir.Path());
  test::MakeDirs(dir / "temputil");
  WriteFileBytes(dir / "temputil/unpacked.pkt", "the first run's");
  WriteFileBytes(dir / "kelvo.ini", IniWithLog({"PurgeMessageBases=1"}));
  {
    test::LockHolder first(dir / "kelvo.lck", true);
    ASSERT_TRUE(first.Held());
    test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini -NOSCREEN");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(FileExist(dir / "temputil/unpacked.pkt"));
    std::vector<std::string> log = MaskedLog(dir / "logs/kelvo.log");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "! TIME  Another run of Kelvo holds " + dir.Path() + "kelvo.lck");
    EXPECT_EQ(log.back(), "+ TIME  Shutdown Runtime error (1)");
    for (const std::string& line : log) EXPECT_EQ(line.find("Process: "), std::string::npos);
    // A log that cannot be opened meanwhile (the first run may be rolling
    // it) still leaves the refusal on the screen and the status 1. (A
    // second run that met the first creating the log once ended with
    // "Cannot access logfile" instead.)
    WriteFileBytes(dir / "nolog.ini", "[General]\r\nlogfile=" + dir.Path() +
                                          "missing/kelvo.log\r\nPurgeMessageBases=1\r\n");
    r = RunKelvo(dir.Path(), "nolog.ini");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Another run of Kelvo holds"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Cannot access logfile"), std::string::npos) << r.out;
    EXPECT_FALSE(DirExists(dir / "missing"));
  }
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini -NOSCREEN");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExist(dir / "temputil/unpacked.pkt"));
  EXPECT_EQ(MaskedLog(dir / "logs/kelvo.log").back(), "+ TIME  Shutdown Normal (0)");
}

TEST(KelvoRunTest, ConfigurationFoundAtInitialisationStandsIn) {
  TempDir dir, bbs;
  MakeBbs(bbs.Path());
  test::MakeDirs(dir / "logs");
  WriteFileBytes(dir / "kelvo.ini",
                 "[General]\r\npelmar_directory=nowhere.dat\r\nlogfile=kelvo.log\r\n"
                 "LinkMessages=true\r\n");
  // From the variable, which lacks its trailing separator.
  std::string root = bbs.Path().substr(0, bbs.Path().size() - 1);
  // -noscreen as the first parameter names the INI file (none such: then
  // kelvo.ini) and leaves the screen on.
  test::KelvoRun r = RunKelvo(dir.Path(), "-noscreen", "pelmarbbs='" + root + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("> Execution of 1 processes complete"), std::string::npos);
  r = RunKelvo(dir.Path(), "kelvo.ini -NoScreen", "pelmarbbs='" + root + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  // The log went to the configuration's logs directory.
  EXPECT_FALSE(FileExist(dir / "logs/kelvo.log"));
  EXPECT_EQ(MaskedLog(bbs / "logs/kelvo.log").back(), "+ TIME  Shutdown Normal (0)");
  EXPECT_TRUE(DirExists(bbs / "temputil"));
}

// A tree copied from DOS: the configuration "PELMAR.DAT", found here or
// through the variable in another case.
TEST(KelvoRunTest, ConfigurationInAnyCase) {
  TempDir dir, bbs;
  test::MakeDirs(dir / "logs");
  test::WriteConfig(dir / "PELMAR.DAT", test::SampleConfig(dir.Path()));
  WriteFileBytes(dir / "kelvo.ini", IniWithLog({"LinkMessages=true"}));
  test::KelvoRun r = RunKelvo(dir.Path(), "kelvo.ini -NOSCREEN");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(MaskedLog(dir / "logs/kelvo.log").back(), "+ TIME  Shutdown Normal (0)");

  test::MakeDirs(bbs / "logs");
  test::WriteConfig(bbs / "Pelmar.Dat", test::SampleConfig(bbs.Path()));
  TempDir elsewhere;
  WriteFileBytes(elsewhere / "kelvo.ini",
                 "[General]\r\nlogfile=kelvo.log\r\nLinkMessages=true\r\n");
  r = RunKelvo(elsewhere.Path(), "kelvo.ini -NOSCREEN", "PELMARBBS='" + bbs.Path() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(MaskedLog(bbs / "logs/kelvo.log").back(), "+ TIME  Shutdown Normal (0)");
}

TEST(KelvoRunTest, HelpAndVersionUnlessSuchAFileExists) {
  TempDir dir;
  test::KelvoRun r = RunKelvo(dir.Path(), "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "kelvo 1.12 A9\n");
  r = RunKelvo(dir.Path(), "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("-NOSCREEN"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  EXPECT_NE(r.out.find("PurgeMessageBases"), std::string::npos);

  WriteFileBytes(dir / "--version", "[General]\r\n");
  r = RunKelvo(dir.Path(), "--version");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, FatalLine("Missing PELMAR.DAT") + kNoneComplete);
}

}  // namespace
}  // namespace kelvo
