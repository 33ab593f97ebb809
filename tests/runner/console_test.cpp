/*
 * Checks the console screen through the two things a TOutput yields: the copy of cells it keeps in
 * memory, read back with CellAt and RowText, and the escape sequences a terminal would get,
 * gathered in ScreenEnv's out. Each test builds a ScreenEnv first and sets its terminal fields
 * before constructing the TOutput, because construction already acts on them and writes output.
 * Being declared first, the environment also outlives the screen. Columns and rows count from 1,
 * and cursor positions are those of the whole screen, not of the window.
 */
#include "runner/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/start_screen.h"
#include "screen_env.h"

namespace kelvo {
namespace {

using test::ScreenEnv;

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) {
    n++;
  }
  return n;
}

// Characters of row y from column x on.
std::string Text(const TOutput& screen, int x, int y, size_t n) {
  // x counts from 1 and the string from 0. An x more than one past the row's end would make substr
  // throw, while a row that ends early gives fewer than n characters.
  return screen.RowText(y).substr(static_cast<size_t>(x - 1), n);
}

// A screen is active only when it is switched on and a terminal is there; the loop takes the two
// cases in which just one of these holds.
TEST(ConsoleTest, InactiveScreenDrawsNothingButKeepsTheCopy) {
  for (bool screen_on : {false, true}) {
    ScreenEnv env;
    env.terminal = !screen_on;  // switched off on a terminal, or on without one
    TOutput screen(screen_on);
    EXPECT_FALSE(screen.Active());
    screen.WriteXY(3, 2, 0x1E, "Hello");
    screen.WritePipeXY(1, 5, 7, 10, "|12Red");
    screen.WriteLine("teletype");
    EXPECT_EQ(env.out, "");
    EXPECT_EQ(Text(screen, 3, 2, 5), "Hello");
    EXPECT_EQ(screen.CellAt(3, 2).Attr, 0x1E);
    // The colour code takes up no cell: the R stands in column 1, already in colour 12 instead of
    // the starting 7.
    EXPECT_EQ(screen.CellAt(1, 5).Attr, 12);
    EXPECT_EQ(Text(screen, 1, 1, 8), "teletype");
    TScreenImage image;
    screen.GetScreenImage(3, 2, 7, 2, image);
    // The image spans columns 3 to 7 of one row, so index 4 is its last cell, the final letter of
    // "Hello".
    EXPECT_EQ(image.Data[4].Ch, 'o');
    // Of the two inactive cases, only the screen that was switched on without a terminal falls
    // back to plain lines.
    EXPECT_EQ(screen.PrintsPlainLines(), screen_on);
  }
}

TEST(ConsoleTest, WritePipeXYColoursCutsAndPads) {
  ScreenEnv env;
  TOutput screen(false);
  struct Case {
    std::string text;
    int width;
    std::string shown;
    std::vector<uint16_t> attrs;
  };
  // All cases start from attribute 3. A bar followed by two digits up to 15 sets the foreground,
  // and 17 sets background 1 and keeps the foreground, so 0x00 becomes 0x10. A bar without two
  // digits, or with 32, is drawn as text. Padding takes the last colour set: "|15Hi|07!" fills
  // three cells and pads three more in 7.
  const std::vector<Case> cases = {
      {"|15Hi|07!", 6, "Hi!   ", {15, 15, 7, 7, 7, 7}},
      {"|$1|&1", 6, "|$1|&1", {3, 3, 3, 3, 3, 3}},
      {"|00a|17b", 3, "ab ", {0x00, 0x10, 0x10}},
      {"a|b|32|1", 8, "a|b|32|1", {3, 3, 3, 3, 3, 3, 3, 3}},
      {"Longer than the width", 6, "Longer", {3, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    // Refills the row before each case, so that a cell written outside the field shows as a
    // missing x on either side.
    screen.WriteXY(1, 3, 7, std::string(20, 'x'));
    screen.WritePipeXY(2, 3, 3, c.width, c.text);
    EXPECT_EQ(Text(screen, 2, 3, c.shown.size()), c.shown) << c.text;
    for (size_t i = 0; i < c.attrs.size(); i++) {
      EXPECT_EQ(screen.CellAt(2 + static_cast<int>(i), 3).Attr, c.attrs[i]) << c.text << " " << i;
    }
    EXPECT_EQ(screen.CellAt(2 + c.width, 3).Ch, 'x') << "only width cells: " << c.text;
    EXPECT_EQ(screen.CellAt(1, 3).Ch, 'x');
  }
}

TEST(ConsoleTest, WriteXYDropsWhatFallsPastColumn80AndKeepsTheCursor) {
  ScreenEnv env;
  TOutput screen(false);
  screen.GotoXY(10, 10);
  screen.WriteXY(78, 1, 7, "abcdef");
  EXPECT_EQ(Text(screen, 78, 1, 3), "abc");
  // The rest of the text is dropped and does not wrap: "def" must not turn up at the start of row
  // 2.
  EXPECT_EQ(screen.CellAt(1, 2).Ch, ' ');
  EXPECT_EQ(screen.WhereX(), 10);
  EXPECT_EQ(screen.WhereY(), 10);
}

TEST(ConsoleTest, SetWindowHomesClampsAndRefusesBadRectangles) {
  ScreenEnv env;
  TOutput screen(false);
  screen.GotoXY(40, 22);
  // With true as the last argument the cursor goes to the window's top left corner.
  screen.SetWindow(5, 14, 76, 20, true);
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 14);
  screen.SetWindow(5, 14, 81, 20, true);  // ignored
  EXPECT_EQ(screen.WindowRight(), 76);
  screen.SetWindow(1, 1, 80, 26, true);  // below a 25-row screen: ignored
  EXPECT_EQ(screen.WindowBottom(), 20);
  screen.GotoXY(80, 25);  // clamped into the window
  EXPECT_EQ(screen.WhereX(), 76);
  EXPECT_EQ(screen.WhereY(), 20);
  // With false the cursor stays where it is unless the new window excludes it: from 76,20 it is
  // pulled to the nearest cell inside, 20,16.
  screen.SetWindow(10, 15, 20, 16, false);
  EXPECT_EQ(screen.WhereX(), 20);
  EXPECT_EQ(screen.WhereY(), 16);
}

TEST(ConsoleTest, LinesScrollInsideTheWindowOnly) {
  ScreenEnv env;
  env.terminal = true;
  TOutput screen(true);
  screen.DrawPackedImage(kStartScreen, kStartScreenSize, kStartScreenWidth, 1, 1);
  const std::string rule_above = screen.RowText(13), rule_below = screen.RowText(21);
  const TCell frame = screen.CellAt(1, 16);
  screen.SetWindow(5, 14, 76, 20, true);
  // Drops what drawing the start screen and setting the window sent, so that the counts below
  // cover the scrolling alone.
  env.out.clear();
  for (int i = 1; i <= 8; i++) screen.WriteLine("line " + std::to_string(i));
  screen.WriteString("line 9");
  for (int row = 14; row <= 20; row++) {
    EXPECT_EQ(Text(screen, 5, row, 6), "line " + std::to_string(row - 11)) << row;
    EXPECT_EQ(screen.CellAt(1, row).Ch, frame.Ch) << row;
    EXPECT_EQ(screen.CellAt(80, row).Ch, frame.Ch) << row;
  }
  EXPECT_EQ(screen.RowText(13), rule_above);
  EXPECT_EQ(screen.RowText(21), rule_below);
  EXPECT_EQ(screen.WhereY(), 20);
  EXPECT_EQ(screen.CellAt(40, 20).Attr, 7);  // the freed row
  // The terminal scrolls the window's rows through a scroll region, twice
  // (lines 8 and 9 did not fit), and gets the region back at once.
  EXPECT_EQ(Count(env.out, "\x1b[14;20r"), 2u);
  EXPECT_EQ(Count(env.out, "\x1b[1S"), 2u);
  EXPECT_EQ(Count(env.out, "\x1b[r"), 2u);
}

// The copy and the terminal part for a moment here: six characters fill the 3 by 2 window, the
// copy scrolls at once, and the terminal's scroll is held back until another character needs the
// room.
TEST(ConsoleTest, FillingTheWindowsLastCellScrollsTheTerminalOnlyWithTheNextCharacter) {
  ScreenEnv env;
  env.terminal = true;
  TOutput screen(true);
  screen.SetWindow(1, 1, 3, 2, true);
  screen.WriteString("abcdef");
  EXPECT_EQ(Text(screen, 1, 1, 3), "def");  // the copy scrolled at once
  EXPECT_EQ(Text(screen, 1, 2, 3), "   ");
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_EQ(Count(env.out, "\x1b[1S"), 0u);
  screen.WriteChar('g');
  EXPECT_EQ(Count(env.out, "\x1b[1S"), 1u);
  EXPECT_EQ(Text(screen, 1, 2, 3), "g  ");
}

TEST(ConsoleTest, BackspaceCarriageReturnAndLineFeed) {
  ScreenEnv env;
  TOutput screen(false);
  screen.SetWindow(5, 3, 20, 6, true);
  // Backspace only moves the cursor, so X overwrites c. The carriage return goes to the window's
  // left edge, column 5, where Y overwrites a. The line feed also returns to that edge: Z lands in
  // column 5, not beside Y.
  screen.WriteString("abc\bX\rY\nZ");
  EXPECT_EQ(Text(screen, 5, 3, 3), "YbX");
  EXPECT_EQ(Text(screen, 5, 4, 1), "Z");
  screen.GotoXY(5, 5);
  screen.WriteChar(8);  // at the left edge: stays
  EXPECT_EQ(screen.WhereX(), 5);
}

TEST(ConsoleTest, SavedScreenComesBackWhole) {
  ScreenEnv env;
  TOutput screen(false);
  screen.DrawPackedImage(kStartScreen, kStartScreenSize, kStartScreenWidth, 1, 1);
  screen.SetWindow(5, 14, 76, 20, true);
  screen.GotoXY(9, 17);
  // Cursor and colour are set before the image is taken because the image carries them along with
  // the cells; both are changed below to prove that they come back.
  screen.TextAttr = 0x4E;
  TScreenImage saved;
  screen.GetScreenImage(1, 1, 80, 25, saved);
  std::vector<TCell> before;
  for (int y = 1; y <= 25; y++) {
    for (int x = 1; x <= 80; x++) before.push_back(screen.CellAt(x, y));
  }
  for (int y = 1; y <= 25; y++) screen.WriteXY(1, y, 0x71, std::string(80, '#'));
  screen.GotoXY(70, 20);
  screen.TextAttr = 7;
  screen.PutScreenImage(saved);
  size_t i = 0;
  for (int y = 1; y <= 25; y++) {
    for (int x = 1; x <= 80; x++, i++) {
      // ASSERT ends the test at the first wrong cell, where EXPECT could report thousands.
      ASSERT_EQ(screen.CellAt(x, y).Ch, before[i].Ch) << x << "," << y;
      ASSERT_EQ(screen.CellAt(x, y).Attr, before[i].Attr) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.WhereX(), 9);
  EXPECT_EQ(screen.WhereY(), 17);
  EXPECT_EQ(screen.TextAttr, 0x4E);
}

TEST(ConsoleTest, PackedImageBytes) {
  ScreenEnv env;
  TOutput screen(false);
  screen.WriteXY(1, 2, 7, std::string(20, '.'));
  const uint8_t data[] = {12, 'A', 17, 'B', 24,  25, 2, 'C', 26,
                          3,  'x', 27, 31, 'D', 24, 0, 'E'};
  // The image is 8 cells wide with its corner at 3,2, so it covers columns 3 to 10, and column 11
  // must keep what it had.
  screen.DrawPackedImage(data, sizeof data, 8, 3, 2);
  EXPECT_EQ(screen.CellAt(3, 2).Ch, 'A');
  EXPECT_EQ(screen.CellAt(3, 2).Attr, 12);
  EXPECT_EQ(screen.CellAt(4, 2).Attr, 0x1C);  // background 1, the foreground kept
  // Cells of the image never written are empty, and cover what was there.
  EXPECT_EQ(screen.CellAt(5, 2).Ch, 0);
  EXPECT_EQ(screen.CellAt(5, 2).Attr, 0);
  EXPECT_EQ(screen.CellAt(11, 2).Ch, '.');  // right of the image
  EXPECT_EQ(Text(screen, 3, 3, 8), "   Cxxxx");
  EXPECT_EQ(Text(screen, 3, 4, 1), "E");
  EXPECT_EQ(screen.CellAt(3, 4).Attr, 0x10);
  EXPECT_EQ(screen.CellAt(11, 3).Ch, ' ');  // "D" fell past the image's width
  EXPECT_EQ(screen.WhereX(), 4);  // the cursor the stream left
  EXPECT_EQ(screen.WhereY(), 4);
  EXPECT_EQ(screen.TextAttr, 0x10);
}

TEST(ConsoleTest, StartScreenKeepsThePlacesTheRunnerWritesTo) {
  ScreenEnv env;
  TOutput screen(false);
  screen.DrawPackedImage(kStartScreen, kStartScreenSize, kStartScreenWidth, 1, 1);
  for (int row : {3, 4, 6, 7}) {
    // Columns 24 to 73 make a bar of exactly 50 cells; the checks on columns 23 and 74 fail if the
    // bar grows to either side.
    for (int x = 24; x <= 73; x++) ASSERT_EQ(screen.CellAt(x, row).Ch, 176) << x << "," << row;
    EXPECT_NE(screen.CellAt(23, row).Ch, 176);
    EXPECT_NE(screen.CellAt(74, row).Ch, 176);
  }
  EXPECT_EQ(screen.CellAt(75, 3).Ch, '%');
  EXPECT_EQ(screen.CellAt(75, 6).Ch, '%');
  EXPECT_EQ(Text(screen, 75, 4, 3), "   ");
  EXPECT_EQ(Text(screen, 11, 9, 7), "KELVO v");
  EXPECT_EQ(screen.CellAt(11, 9).Attr, 8);
  EXPECT_EQ(screen.CellAt(17, 9).Attr, 8);
  EXPECT_EQ(Text(screen, 18, 9, 4), "    ");
  EXPECT_EQ(Text(screen, 26, 10, 35), std::string(35, ' '));
  EXPECT_EQ(Text(screen, 71, 10, 7), "       ");
  EXPECT_EQ(Text(screen, 5, 12, 7), "Process");
  EXPECT_EQ(Text(screen, 29, 12, 6), "Status");
  EXPECT_EQ(Text(screen, 67, 12, 6), "Result");
  for (int x : {5, 29, 67}) EXPECT_EQ(screen.CellAt(x, 12).Attr, 15);
  for (int row : {13, 21}) {
    for (int x = 3; x <= 78; x++) {
      uint16_t ch = screen.CellAt(x, row).Ch;
      ASSERT_TRUE(ch == 196 || ch == 205) << x << "," << row;
    }
  }
  // These 72 blank cells, columns 5 to 76 of rows 14 to 20, are the same rectangle the tests above
  // use as the scrolling window.
  for (int row = 14; row <= 20; row++) EXPECT_EQ(Text(screen, 5, row, 72), std::string(72, ' '));
}

TEST(ConsoleTest, TerminalGetsColoursAndCodePage437AsUtf8) {
  ScreenEnv env;
  env.terminal = true;
  TOutput screen(true);
  EXPECT_TRUE(screen.Active());
  EXPECT_NE(env.out.find("\x1b[?25h"), std::string::npos);
  env.out.clear();
  screen.GotoXY(7, 8);
  // Clears again because moving the cursor may itself send output, and the comparison below is
  // with the whole of it.
  env.out.clear();
  // The literal is split before the A because A is a hex digit and would otherwise be read as part
  // of the \xC4 escape.
  screen.WriteXY(2, 3, 0x1E, "\xB0\xDE\xC4" "A");
  // Yellow on blue at row 3, column 2, then the cursor back where it was.
  EXPECT_EQ(env.out, "\x1b[3;2H\x1b[0;93;44m░▐─A\x1b[8;7H");
}

TEST(ConsoleTest, ScreenHeightIs25Or50) {
  // Only a terminal of exactly 50 rows gives a 50-row screen; 300 and even 24 give 25. The window
  // starts out reaching the last row.
  for (int rows : {25, 50, 300, 24}) {
    ScreenEnv env;
    env.terminal = true;
    env.terminal_rows = rows;
    TOutput screen(true);
    EXPECT_EQ(screen.ScreenHeight(), rows == 50 ? 50 : 25) << rows;
    EXPECT_EQ(screen.WindowBottom(), screen.ScreenHeight());
  }
}

}  // namespace
}  // namespace kelvo
