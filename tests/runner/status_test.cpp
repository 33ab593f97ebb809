/*
 * Drives the status functions (ProcessName, ProcessStatus, ProcessResult, ProcessProgress) in the
 * order a run calls them and checks the three places where they show: screen cells, plain output
 * lines and the log. They share their state through globals, namely Console, the two bars, Logger
 * and the counters, so each test sets these up and puts them back for the next one. Elapsed times
 * come from the tick of ScreenEnv, which moves only when a test changes it. The last tests check
 * the percentage rounding and the bar drawing on their own.
 */
#include "runner/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/console.h"
#include "runner/globals.h"
#include "runner/log_roller.h"
#include "runner/status_bar.h"
#include "screen_env.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ScreenEnv;
using test::TempDir;

// After the last CR LF start equals the size of the file, so a remainder without a line end fails
// the check. An empty file passes and gives no lines.
std::vector<std::string> LogLines(const std::string& name) {
  std::string bytes = test::ReadFileBytes(name);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t p; (p = bytes.find("\r\n", start)) != std::string::npos; start = p + 2) {
    lines.push_back(bytes.substr(start, p - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
  return lines;
}

// The runner's objects as a run has them, on an off-screen console (or a
// plain-line one), two processes enabled.
class StatusTest : public ::testing::Test {
 protected:
  // The console has to exist before the bars, because a bar draws itself on it when constructed.
  // The objects belong to the globals until TearDown deletes them. The log neither rolls nor keeps
  // old files.
  void Start(bool plain_lines) {
    env.terminal = false;
    Console = new TOutput(plain_lines);
    Console->SetWindow(5, 14, 76, 20, true);
    ProcessBar = new TStatusBar(3);
    OverallBar = new TStatusBar(6);
    Logger = new TLogRoller(dir / "kelvo.log", 2, 0, 0, 500);
    ASSERT_TRUE(Logger->Opened());
    EnabledCount = 2;
    StartedCount = 0;
  }
  // Clearing the pointers matters beyond this fixture, as StatusWithoutRunnerTest asserts that
  // Console and Logger are null. Logger may already be null after Log(), and deleting a null
  // pointer does nothing.
  void TearDown() override {
    delete ProcessBar;
    delete OverallBar;
    delete Logger;
    delete Console;
    ProcessBar = OverallBar = nullptr;
    Logger = nullptr;
    Console = nullptr;
    EnabledCount = StartedCount = 0;
  }
  // Closes the log before reading it, so this comes last in a test: nothing is logged afterwards.
  // The pointer is cleared so that TearDown does not delete the object again.
  std::vector<std::string> Log() {
    delete Logger;
    Logger = nullptr;
    return LogLines(dir / "kelvo.log");
  }
  // Columns count from 1 as on the screen, while substr counts from 0.
  std::string Text(int x, int y, size_t n) {
    return Console->RowText(y).substr(static_cast<size_t>(x - 1), n);
  }
  uint16_t Attr(int x, int y) { return Console->CellAt(x, y).Attr; }

  ScreenEnv env;
  TempDir dir;
};

TEST_F(StatusTest, TwoProcessesOnScreenAndInTheLog) {
  Start(false);
  ProcessName("Purging Message Bases", true);
  EXPECT_EQ(Text(5, 14, 26), "Purging Message Bases     ");
  EXPECT_EQ(Attr(5, 14), 11);
  EXPECT_EQ(Text(71, 10, 7), "  (1/2)");
  EXPECT_EQ(Attr(71, 10), 8);
  ProcessStatus(psWorking, false);
  EXPECT_EQ(Text(67, 14, 11), "WORKING    ");
  EXPECT_EQ(Attr(67, 14), 11);
  ProcessResult("Reading |15general", false);
  ProcessProgress(1, 4);
  EXPECT_EQ(Text(75, 4, 3), "25 ");
  env.tick += 420;
  // A colour code is a pipe and exactly two digits, so |153 is colour 15 followed by the text 3.
  // That puts the 3 in column 36 with attribute 15, and |07 returns to 7 for the rest.
  ProcessResult("Purged |153|07 messages", true);
  EXPECT_EQ(Text(29, 14, 35), "Purged 3 messages" + std::string(18, ' '));
  EXPECT_EQ(Attr(29, 14), 7);
  EXPECT_EQ(Attr(36, 14), 15);
  EXPECT_EQ(Attr(38, 14), 7);
  ProcessStatus(psDone, true);
  EXPECT_EQ(Text(67, 14, 11), "DONE 0.42s ");
  EXPECT_EQ(Attr(67, 14), 9);
  EXPECT_EQ(Attr(72, 14), 8);
  EXPECT_EQ(Console->WhereY(), 15);  // the next process gets the next row
  // Finishing fills the process bar although the last progress was 1 of 4. The overall bar shows
  // one of two enabled processes, hence 50.
  EXPECT_EQ(Text(75, 4, 3), "100");
  EXPECT_EQ(Text(75, 7, 3), "50 ");

  ProcessName("Linking Messages", true);
  EXPECT_EQ(Text(75, 4, 3), "0  ");  // a starting process resets its bar
  EXPECT_EQ(Text(71, 10, 7), "  (2/2)");
  ProcessStatus(psWorking, false);
  ProcessResult("Cannot open mbases.dat", true);
  ProcessStatus(psFatal, true);
  EXPECT_EQ(Text(67, 15, 11), "FATAL      ");
  EXPECT_EQ(Attr(67, 15), 12);
  EXPECT_EQ(Console->WhereY(), 15);  // the last one stays on its row
  // A process that ends in FATAL still counts as finished, so the overall bar reaches 100.
  EXPECT_EQ(Text(75, 7, 3), "100");

  // Level 2: the working result is logged with its pipe codes.
  const std::vector<std::string> expected = {
      "+ Nov 14 22:13:20  Process: Purging Message Bases",
      "+ Nov 14 22:13:20    Reading |15general",
      "+ Nov 14 22:13:20  Results: Purged 3 messages in 0.42s",
      "+ Nov 14 22:13:20  Process: Linking Messages",
      "+ Nov 14 22:13:20  Results: Cannot open mbases.dat in 0.00s",
      "! Nov 14 22:13:20  Status: FATAL",
  };
  // Neither WORKING nor DONE gets a status line in the log; FATAL does, with the mark changed to
  // an exclamation mark. Final results lose their colour codes and gain the elapsed time, which is
  // 0.00s for the second process because the tick stood still.
  EXPECT_EQ(Log(), expected);
}

TEST_F(StatusTest, TextsThatAreNotColourCodesAndLongTitles) {
  Start(false);
  ProcessName("A title much longer than twenty-six columns", true);
  // The title is cut to 26 columns and a blank keeps it apart from the result at column 29. The
  // log below has it in full.
  EXPECT_EQ(Text(5, 14, 27), "A title much longer than t ");
  // A pipe without two digits after it, or with a number such as 99, is ordinary text and is shown
  // as it stands.
  ProcessResult("a|b |1x |99", true);
  EXPECT_EQ(Text(29, 14, 12), "a|b |1x |99 ");
  ProcessStatus(psWarning, true);
  EXPECT_EQ(Text(67, 14, 11), "WARNING    ");
  EXPECT_EQ(Attr(67, 14), 12);
  const std::vector<std::string> expected = {
      "+ Nov 14 22:13:20  Process: A title much longer than twenty-six columns",
      "+ Nov 14 22:13:20  Results: a|b |1x |99 in 0.00s",
      "! Nov 14 22:13:20  Status: WARNING",
  };
  EXPECT_EQ(Log(), expected);
}

TEST_F(StatusTest, PlainLinesWhenStandardOutputIsNoTerminal) {
  Start(true);
  ProcessName("Purging Message Bases", true);
  ProcessStatus(psWorking, false);
  ProcessResult("Purging |15general", false);
  env.tick += 1250;
  ProcessResult("Purged |153|07 messages", true);
  ProcessStatus(psDone, true);
  // One line per process: the interim result leaves no trace, and the 1250 ticks added before the
  // final result appear as 1.25s.
  EXPECT_EQ(env.out,
            "Purging Message Bases      Purged 3 messages                   DONE    1.25s\n");
  env.out.clear();
  // The runner's own failure line is never started and never closed.
  ProcessName("Load configuration", false);
  ProcessResult("Missing file", true);
  ProcessStatus(psFatal, false);
  const std::string fatal =
      "Load configuration         Missing file                        FATAL";
  // Just the start and the closing line end are compared, which leaves open what stands between
  // FATAL and the end of the line.
  EXPECT_EQ(env.out.substr(0, fatal.size()), fatal);
  EXPECT_EQ(env.out.back(), '\n');
}

TEST(StatusWithoutRunnerTest, EveryOperationWorksWithoutConsoleBarsOrLog) {
  ScreenEnv env;
  ASSERT_EQ(Console, nullptr);
  ASSERT_EQ(Logger, nullptr);
  ProcessName("Alone", true);
  ProcessStatus(psWorking, false);
  ProcessProgress(3, 7);
  WriteLog(1, '+', "nowhere");
  ProcessResult("Done", true);
  ProcessStatus(psDone, true);
  ProcessStatus(psFatal, true);
  EXPECT_EQ(env.out, "");
  // StartedCount is a global that outlives the test, and ProcessName with true counts a start.
  StartedCount = 0;
}

TEST(StatusBarTest, RoundsHalvesToEven) {
  struct Case {
    int64_t part, whole;
    int percent;
  };
  // Exact halves go to the even neighbour: 1/200 is 0.5 and gives 0, 3/200 is 1.5 and gives 2,
  // 5/200 is 2.5 and gives 2 again. Parts below zero or above the whole stop at 0 and 100. In the
  // last case part times 100 would not fit in 64 bits.
  const Case cases[] = {
      {0, 9, 0},     {1, 200, 0},   {3, 200, 2},   {5, 200, 2},   {1, 8, 12},
      {3, 8, 38},    {5, 8, 62},    {7, 8, 88},    {1, 3, 33},    {2, 3, 67},
      {199, 200, 100}, {10, 10, 100}, {11, 10, 100}, {-1, 10, 0},
      {4000000000000000000, 8000000000000000000, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedPercent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
  }
}

TEST(StatusBarTest, DrawsHalfBlocksFromColumn24) {
  ScreenEnv env;
  TOutput screen(false);
  Console = &screen;
  TStatusBar bar(6);
  for (int row : {6, 7}) {
    EXPECT_EQ(screen.CellAt(24, row).Ch, 176);
    EXPECT_EQ(screen.CellAt(73, row).Attr, 8);
  }
  EXPECT_EQ(screen.RowText(7).substr(74, 3), "0  ");
  EXPECT_EQ(screen.CellAt(75, 7).Attr, 7);

  // The X stands in for the first digit; if the bar were drawn again it would be overwritten.
  screen.WriteXY(75, 7, 7, "X");
  bar.Update(0, 10);  // unchanged percentage: nothing drawn
  EXPECT_EQ(screen.CellAt(75, 7).Ch, 'X');
  // The bar has 50 cells, columns 24 to 73, so a cell stands for 2 percent. At 1 the number
  // changes but no cell fills; at 2 the first cell becomes a half block.
  bar.Update(1, 100);
  EXPECT_EQ(screen.RowText(7).substr(74, 3), "1  ");
  EXPECT_EQ(screen.CellAt(75, 7).Attr, 15);
  EXPECT_EQ(screen.CellAt(24, 7).Ch, 176);
  bar.Update(2, 100);
  for (int row : {6, 7}) {
    EXPECT_EQ(screen.CellAt(24, row).Ch, 222);
    EXPECT_EQ(screen.CellAt(24, row).Attr, 25);
    EXPECT_EQ(screen.CellAt(25, row).Ch, 176);
  }
  bar.Update(100, 100);
  for (int row : {6, 7}) {
    for (int x = 24; x <= 72; x++) {
      ASSERT_EQ(screen.CellAt(x, row).Ch, ' ');
      ASSERT_EQ(screen.CellAt(x, row).Attr, 25);
    }
    EXPECT_EQ(screen.CellAt(73, row).Ch, 222);
    EXPECT_EQ(screen.CellAt(74, row).Ch, ' ');
  }
  EXPECT_EQ(screen.RowText(7).substr(74, 3), "100");
  bar.Update(1, 2);  // a smaller bar leaves the cells beyond it as they were
  // At 50 percent 25 cells are filled, so the half block that ends the bar is in column 48. Column
  // 49 is still blank from the full bar.
  EXPECT_EQ(screen.CellAt(49, 6).Ch, ' ');
  EXPECT_EQ(screen.CellAt(48, 6).Ch, 222);
  EXPECT_EQ(screen.CellAt(73, 6).Ch, 222);
  EXPECT_EQ(bar.Percent, 50);
  // The screen is a local, so the global must not keep pointing to it after the test.
  Console = nullptr;
}

}  // namespace
}  // namespace kelvo
