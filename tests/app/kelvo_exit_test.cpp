// The runner's ways out, run in a child process with processes of the
// test's own: the log's exact lines of a run with two processes, and an
// input/output error that halts the run from inside a process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kelvo_run.h"
#include "common/halt.h"
#include "app/runner.h"
#include "platform/fault_env.h"
#include "runner/status.h"
#include "runner/screen_env.h"

namespace kelvo {
namespace {

using test::TempDir;

// Stands in for processes a test did not enable. If the runner called one, its "Process:
// Unexpected" and "Status: FATAL" lines would show up in the log.
void Unexpected() {
  ProcessName("Unexpected", true);
  ProcessStatus(psFatal, true);
}

// Covers the three log levels: the final result at 1, the working result at 2 and the trace line
// at 3. The working text is logged with its pipe codes, the final one without: "|153|07" is code
// 15, the digit 3 and code 7, leaving "3".
void Purge() {
  ProcessName("Purging Message Bases", true);
  ProcessStatus(psWorking, false);
  ProcessResult("Purging |15general", false);
  WriteLog(3, '+', "trace line");
  ProcessResult("Purged |153|07 messages", true);
  ProcessStatus(psDone, true);
}

// Reports a warning of its own accord, with no failed write behind it, so a run can be checked
// where a process warns and the exit code is still 0.
void Link() {
  ProcessName("Linking Messages", true);
  ProcessStatus(psWorking, false);
  WriteLog(1, '!', "Cannot open mbases.dat");
  ProcessResult("No message bases", true);
  ProcessStatus(psWarning, true);
}

void WriteFails() {
  ProcessName("Packing Message Bases", true);
  ProcessStatus(psWorking, false);
  // Expected to end the program here with code 101. If it returned, the result below would add a
  // "Results:" line to the log.
  CheckIo(kIoDiskWrite);
  ProcessResult("never reached", true);
}

// A process that meets a full disk and says nothing of it.
void WritesFailQuietly() {
  ProcessName("Packing File Bases", true);
  ProcessStatus(psWorking, false);
  // ProcessName has to come before the failing write, because it notes the failure count that
  // ProcessStatus later compares with. With 0 calls allowed, the very first write fails.
  FaultEnv full(CurrentEnv());
  full.FailWritesAfterCalls(0);
  std::unique_ptr<File> f;
  OpenOptions o;
  o.access = Access::kWrite;
  o.create = true;
  if (full.OpenFile("out.dat", o, &f) == kIoOk) {
    size_t wrote = 0;
    if (f->Write("x", 1, &wrote) == kIoOk) ProcessResult("never reached", false);
    f->Close();
  }
  ProcessResult("Removed |150|07 entries", true);
  // Claims success on purpose: ProcessStatus must find the failed write and turn this into a
  // warning.
  ProcessStatus(psDone, true);
}

// The sixteen processes in running order, each Unexpected unless given.
struct Table {
  TProcessEntry entries[16];
  // Names and order come from kProcesses, so the order of the given list has no effect. A given
  // name that matches no entry is dropped without notice, and its process stays Unexpected.
  explicit Table(const std::vector<std::pair<std::string, void (*)()>>& given) {
    for (int i = 0; i < 16; i++) {
      entries[i] = {kProcesses[i].Name, Unexpected};
      for (const auto& [name, run] : given) {
        if (name == kProcesses[i].Name) entries[i].Run = run;
      }
    }
  }
};

// Runs the runner in dir on a fixed clock and ends the child process.
void RunIn(const std::string& dir, const Table& table) {
  // The current directory is set before the run because kelvo.ini is passed as a relative name.
  // RunKelvo has to end the process itself; if it returned, EXPECT_EXIT would fail.
  auto* env = new test::ScreenEnv();  // stays installed until the end
  env->SetCurrentDir(dir);
  RunKelvo({"kelvo.ini", "-NOSCREEN"}, table.entries);
}

TEST(KelvoExitTest, LogLinesOfARunWithTwoProcesses) {
  TempDir dir;
  test::MakeBbs(dir.Path());
  // The INI names LinkMessages first, yet the log below shows PurgeMessageBases running first: the
  // table decides the order, not the INI.
  test::WriteFileBytes(dir / "kelvo.ini",
                       test::IniWithLog({"LinkMessages=true", "PurgeMessageBases=true"}));
  Table table({{"PurgeMessageBases", Purge}, {"LinkMessages", Link}});
  // The run happens in a child process, so its outcome reaches the test only through the exit code
  // and the log file on disk.
  EXPECT_EXIT(RunIn(dir.Path(), table), ::testing::ExitedWithCode(0), "");

  std::vector<std::string> expected = {
      "",
      "-----------------  KELVO Tue, Nov 14 2023 (loglevel 3)",
      "+ Nov 14 22:13:20  Startup using kelvo.ini",
  };
  // Each of the sixteen switches gets a line, enabled or not, before the first process starts, and
  // in reading order rather than running order.
  for (const char* name : kSwitchReadingOrder) {
    bool on = std::string(name) == "LinkMessages" || std::string(name) == "PurgeMessageBases";
    expected.push_back(std::string("- Nov 14 22:13:20  ") + (on ? "EXEC " : "SKIP ") + name);
  }
  // The fixed clock makes every stamp equal and every duration 0.00s. Purge has no status line
  // because ProcessStatus logs only warnings and fatal ends.
  for (const char* line : {
           "+ Nov 14 22:13:20  Process: Purging Message Bases",
           "+ Nov 14 22:13:20    Purging |15general",
           "+ Nov 14 22:13:20  trace line",
           "+ Nov 14 22:13:20  Results: Purged 3 messages in 0.00s",
           "+ Nov 14 22:13:20  Process: Linking Messages",
           "! Nov 14 22:13:20  Cannot open mbases.dat",
           "+ Nov 14 22:13:20  Results: No message bases in 0.00s",
           "! Nov 14 22:13:20  Status: WARNING",
           "+ Nov 14 22:13:20  Shutdown Normal (0)",
       }) {
    expected.push_back(line);
  }
  EXPECT_EQ(test::SplitLines(test::ReadFileBytes(dir / "logs/kelvo.log"), "\r\n"), expected);
}

TEST(KelvoExitTest, InputOutputErrorInsideAProcessEndsTheRunWithItsCode) {
  TempDir dir;
  test::MakeBbs(dir.Path());
  test::WriteFileBytes(dir / "kelvo.ini", test::IniWithLog({"PackMessageBases=1",
                                                            "LinkMessages=1"}));
  Table table({{"PackMessageBases", WriteFails}, {"LinkMessages", Link}});
  EXPECT_EXIT(RunIn(dir.Path(), table), ::testing::ExitedWithCode(101), "");
  std::vector<std::string> log = test::SplitLines(test::ReadFileBytes(dir / "logs/kelvo.log"), "\r\n");
  ASSERT_GE(log.size(), 2u);
  // The process line directly before the shutdown line proves two things: WriteFails got no
  // further than CheckIo, and LinkMessages, though enabled, did not run after it.
  EXPECT_EQ(log[log.size() - 2], "+ Nov 14 22:13:20  Process: Packing Message Bases");
  EXPECT_EQ(log.back(), "+ Nov 14 22:13:20  Shutdown Disk write error (101)");
}

// A write that failed makes its process end with a warning, whatever the
// process made of it, and the run end with status 101; the processes after
// it still run and end as they do.
TEST(KelvoExitTest, AFailedWriteEndsItsProcessWithAWarningAndTheRunWith101) {
  TempDir dir;
  test::MakeBbs(dir.Path());
  test::WriteFileBytes(dir / "kelvo.ini", test::IniWithLog({"PackFileBases=1", "PurgeMessageBases=1"}));
  Table table({{"PackFileBases", WritesFailQuietly}, {"PurgeMessageBases", Purge}});
  EXPECT_EXIT(RunIn(dir.Path(), table), ::testing::ExitedWithCode(101), "");
  std::vector<std::string> log = test::SplitLines(test::ReadFileBytes(dir / "logs/kelvo.log"), "\r\n");
  ASSERT_GE(log.size(), 9u);
  // The last nine lines hold both processes in full and the shutdown. The result still reads as
  // the process gave it, since ProcessResult logs it before ProcessStatus counts the failures; the
  // count then comes ahead of the warning. The exit code is 101 although this process never calls
  // CheckIo.
  EXPECT_EQ(std::vector<std::string>(log.end() - 9, log.end()),
            (std::vector<std::string>{
                "+ Nov 14 22:13:20  Process: Purging Message Bases",
                "+ Nov 14 22:13:20    Purging |15general",
                "+ Nov 14 22:13:20  trace line",
                "+ Nov 14 22:13:20  Results: Purged 3 messages in 0.00s",
                "+ Nov 14 22:13:20  Process: Packing File Bases",
                "+ Nov 14 22:13:20  Results: Removed 0 entries in 0.00s",
                "! Nov 14 22:13:20    1 write(s) to the disk failed in this process",
                "! Nov 14 22:13:20  Status: WARNING",
                "+ Nov 14 22:13:20  Shutdown Disk write error (101)",
            }));
}

// Codes without a reason of their own, such as 106, fall back to "Runtime error". 65535 must read
// as -1, the same bits taken as a signed 16-bit number.
TEST(ExitCodeTextTest, ReasonsAndCodes) {
  const std::pair<int, const char*> cases[] = {
      {0, "Normal (0)"},
      {1, "Runtime error (1)"},
      {2, "File not found (2)"},
      {3, "Path not found (3)"},
      {5, "Access denied (5)"},
      {100, "Disk read error (100)"},
      {101, "Disk write error (101)"},
      {102, "File not assigned (102)"},
      {103, "File not open (103)"},
      {105, "File not open (105)"},
      {106, "Runtime error (106)"},
      {215, "Math overflow (215)"},
      {216, "Corrupted memory (216)"},
      {-1, "Runtime error (-1)"},
      {65535, "Runtime error (-1)"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ExitCodeText(code), text) << code;
}

}  // namespace
}  // namespace kelvo
