// The status screen on a real terminal: kelvo runs in a tmux pane of 80 x 25
// cells, and the captured pane shows the start-up screen, the process lines
// with their status words, and the bars, each at its columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kelvo_run.h"
#include "platform/env.h"

namespace kelvo {
namespace {

using test::RunShell;
using test::TempDir;

// A UTF-8 line as one code point per screen column.
std::u32string Columns(const std::string& line) {
  std::u32string out;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < line.size(); k++) {
      cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    }
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

class Pane {
 public:
  explicit Pane(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) rows_.push_back(Columns(l));
  }
  // Columns x.. of row y (1-based), as ASCII where they are ASCII.
  std::string Text(int x, int y, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; i++) {
      char32_t c = At(x + static_cast<int>(i), y);
      s += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return s;
  }
  char32_t At(int x, int y) const {
    if (y < 1 || static_cast<size_t>(y) > rows_.size()) return U' ';
    const std::u32string& row = rows_[static_cast<size_t>(y - 1)];
    return static_cast<size_t>(x) <= row.size() ? row[static_cast<size_t>(x - 1)] : U' ';
  }

 private:
  std::vector<std::u32string> rows_;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(ScreenTmuxTest, RunOnAnEightyByTwentyFiveTerminal) {
  ASSERT_EQ(RunShell("command -v tmux"), 0) << "tmux is needed (kelvo.sh installs it)";
  TempDir dir;
  test::MakeBbs(dir.Path());
  test::WriteFileBytes(dir / "kelvo.ini",
                       test::IniWithLog({"PurgeMessageBases=true", "LinkMessages=true"}));
  const std::string tmux =
      "tmux -u -f /dev/null -L kelvo-screen-" + std::to_string(CurrentEnv()->ProcessId());
  const std::string command = "cd " + Quote(dir.Path()) + " && env -u pelmarbbs " +
                              Quote(test::BinDir() + "kelvo") +
                              " kelvo.ini; echo KELVO-EXIT=$?; sleep 120";
  ASSERT_EQ(RunShell(tmux + " new-session -d -x 80 -y 25 -s kelvo " + Quote(command)), 0);
  std::string captured;
  for (int i = 0; i < 300 && captured.find("KELVO-EXIT=") == std::string::npos; i++) {
    CurrentEnv()->SleepMillis(100);
    RunShell(tmux + " capture-pane -p -t kelvo", &captured);
  }
  RunShell(tmux + " kill-server");
  ASSERT_NE(captured.find("KELVO-EXIT=0"), std::string::npos) << captured;
  Pane pane(test::SplitLines(captured, "\n"));

  EXPECT_EQ(pane.Text(11, 9, 11), "KELVO v1.12");
  EXPECT_EQ(pane.Text(26, 10, 10), "kelvo.ini ");
  EXPECT_EQ(pane.Text(71, 10, 7), "  (2/2)");
  EXPECT_EQ(pane.Text(5, 12, 7), "Process");
  EXPECT_EQ(pane.Text(29, 12, 6), "Status");
  EXPECT_EQ(pane.Text(67, 12, 6), "Result");
  for (int x = 3; x <= 78; x++) {
    ASSERT_TRUE(pane.At(x, 13) == U'─' || pane.At(x, 13) == U'═') << x;
    ASSERT_TRUE(pane.At(x, 21) == U'─' || pane.At(x, 21) == U'═') << x;
  }

  // The two process lines: title at 5, status word at 67.
  EXPECT_EQ(pane.Text(5, 14, 22), "Purging Message Bases ");
  EXPECT_EQ(pane.Text(5, 15, 17), "Linking Messages ");
  for (int row : {14, 15}) {
    std::string status = pane.Text(67, row, 8);
    EXPECT_TRUE(status.starts_with("DONE ") || status == "WARNING " || status == "FATAL   ")
        << row << ": " << status;
  }
  EXPECT_EQ(pane.Text(5, 16, 72), std::string(72, ' '));

  // Both bars full: 49 blank cells on blue and the half block in column 73,
  // "%" above "100" at column 75.
  for (int row : {3, 4, 6, 7}) {
    EXPECT_EQ(pane.Text(24, row, 49), std::string(49, ' ')) << row;
    EXPECT_EQ(pane.At(73, row), U'▐') << row;
  }
  EXPECT_EQ(pane.Text(75, 3, 1), "%");
  EXPECT_EQ(pane.Text(75, 4, 3), "100");
  EXPECT_EQ(pane.Text(75, 6, 1), "%");
  EXPECT_EQ(pane.Text(75, 7, 3), "100");

  EXPECT_EQ(pane.Text(3, 22, 36), "> Execution of 2 processes complete ");
  EXPECT_EQ(pane.Text(1, 23, 12), "KELVO-EXIT=0");
}

}  // namespace
}  // namespace kelvo
