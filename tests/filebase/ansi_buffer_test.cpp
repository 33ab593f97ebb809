#include "filebase/ansi_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Renders input on a screen of max_lines lines and returns what SaveAsText
// writes (colour on every line, 50 columns), as the DIZ reader uses it.
std::string Render(const std::string& input, int max_lines = 25, int width = 50) {
  TempDir dir;
  TAnsiBuffer screen(max_lines);
  screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_TRUE(screen.SaveAsText(dir / "out.txt", true, true, width));
  return ReadFileBytes(dir / "out.txt");
}

const std::string kEsc = "\x1b";

TEST(AnsiBufferTest, RendersCodesAsPipeText) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"plain text has no codes", "Hello\r\nWorld\r\n", "Hello\r\nWorld\r\n"},
      {"cut to the width", std::string(60, 'x') + "\r\n", std::string(50, 'x') + "\r\n"},
      {"bright red starts every line", kEsc + "[1;31mRed\r\n" + kEsc + "[0mGrey\r\n",
       "|12|16Red\r\n|07|16Grey\r\n"},
      {"a change inside a line", kEsc + "[32mA" + kEsc + "[44mB\r\n",
       "|02|16A|17B\r\n"},
      {"no parameters change nothing", kEsc + "[31mA" + kEsc + "[mB\r\n",
       "|04|16AB\r\n"},
      {"pipe with a letter is text", "|7A\r\n", "|7A\r\n"},
      {"pipe 32 is text", "|32\r\n", "|32\r\n"},
      {"pipe 07 and 00 set colours", "|04A|07B|00C\r\n", "|04|16A|07B|00C\r\n"},
      {"pipe 17 sets the background", "|17A\r\n", "|07|17A\r\n"},
      {"at code, first digit low", "@1F@A@X2E@B\r\n", "|01|31A|02|30B\r\n"},
      {"at code that is no code", "@Z@1G\r\n", "@Z@1G\r\n"},
      {"heart code", "\x03" "4A\x03" "xB\r\n", "|15|17A xB\r\n"},
      {"reverse swaps colours", kEsc + "[31;44;7mA\r\n", "|01|20A\r\n"},
      {"end-of-file mark", "Shown\r\n\x1aHidden\r\n", "Shown\r\n\r\n"},
      {"line feed alone starts column 1", "ab\ncd\r\n", "ab\r\ncd\r\n"},
      {"tab moves eight columns", "a\tb\r\n", "a        b\r\n"},
      {"cursor right and back", "abc" + kEsc + "[2DX" + kEsc + "[3CY\r\n", "aXc  Y\r\n"},
      {"cursor to a place", kEsc + "[2;3HZ", "\r\n  Z\r\n"},
      {"save and restore", "ab" + kEsc + "[s\r\ncd" + kEsc + "[uX\r\n", "abX\r\ncd\r\n"},
      {"a CR ending a sequence keeps the column", "ab" + kEsc + "[\r\ncd\r\n",
       "ab\r\n  cd\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.input), c.output) << c.what;
  }
}

TEST(AnsiBufferTest, ClearToEndOfLineKeepsTheCursor) {
  TAnsiBuffer screen(5);
  std::string input = "abcdef" + kEsc + "[3D" + kEsc + "[44m" + kEsc + "[K";
  screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_EQ(screen.CurX(), 4);
  EXPECT_EQ(screen.CharAt(4, 1), ' ');
  EXPECT_EQ(screen.AttrAt(80, 1), 0x17);
  EXPECT_EQ(screen.LineLength(1), 80);
}

// Hostile input: no sequence may move the cursor off the screen, and an
// endless parameter text neither overflows nor grows without bound.
TEST(AnsiBufferTest, CursorStaysOnTheScreen) {
  struct Case {
    std::string input;
    int x, y;
  };
  const Case cases[] = {
      {kEsc + "[999;999H", 80, 4},
      {kEsc + "[99999999999999999999999999;0H", 1, 4},
      {kEsc + "[999A", 1, 1},
      {kEsc + "[4;999B", 1, 4},
      {kEsc + "[999C", 80, 1},
      {"ab" + kEsc + "[999D", 1, 1},
      {kEsc + "[u", 1, 1},  // restore without save
      {std::string(2000, '\t'), 80, 1},
      {kEsc + "[" + std::string(5000, '9') + "C", 80, 1},
  };
  for (const Case& c : cases) {
    TAnsiBuffer screen(4);
    screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
    EXPECT_EQ(screen.CurX(), c.x) << c.input.substr(0, 40);
    EXPECT_EQ(screen.CurY(), c.y) << c.input.substr(0, 40);
    screen.PutChar('Z');  // writes inside the cells, or ASan objects
  }
  // Characters past 255 in a sequence are not collected: the 31 is lost.
  std::string input = kEsc + "[" + std::string(254, '0') + ";31mA";
  TAnsiBuffer screen(4);
  screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_EQ(screen.AttrAt(1, 1), 7);
}

TEST(AnsiBufferTest, StopsAtTheLineFeedThatWouldPassTheLastLine) {
  TAnsiBuffer screen(3);
  std::string input = "1\r\n2\r\n3\r\n4\r\n";
  EXPECT_TRUE(screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(input.data()),
                                   input.size()));
  EXPECT_EQ(screen.LastLine(), 3);
  EXPECT_EQ(screen.CharAt(1, 3), '3');
  // Text wrapping past the last cell stays in that cell.
  TAnsiBuffer small(1);
  std::string wide(100, 'w');
  wide += "E";
  small.ProcessBuffer(reinterpret_cast<const uint8_t*>(wide.data()), wide.size());
  EXPECT_EQ(small.CurX(), 80);
  EXPECT_EQ(small.CharAt(80, 1), 'E');
}

// A pipe code cut by the line end is shown as typed; in the last column of
// the line above the last it wraps the cursor onto the last line, and the
// line feed then ends reading instead of moving off the screen.
TEST(AnsiBufferTest, APipeCodeCutAtTheEndOfTheLineAboveTheLastStaysOnTheScreen) {
  for (const std::string& code : {std::string("|"), std::string("|5")}) {
    SCOPED_TRACE(code);
    TAnsiBuffer screen(2);
    std::string input = std::string(79, 'a') + code + "\nxyz";
    EXPECT_TRUE(screen.ProcessBuffer(reinterpret_cast<const uint8_t*>(input.data()),
                                     input.size()));
    EXPECT_EQ(screen.CharAt(80, 1), '|');
    EXPECT_EQ(screen.CurY(), 2);
    EXPECT_EQ(screen.CurX(), code.size() == 1 ? 1 : 2);
    screen.PutChar('Z');  // writes inside the cells, or ASan objects
  }
}

TEST(AnsiBufferTest, LoadAppendsBelowTheText) {
  TempDir dir;
  test::WriteFileBytes(dir / "a.ans", "one\r\n\r\n");
  test::WriteFileBytes(dir / "b.ans", "two\r\n");
  TAnsiBuffer screen(10);
  ASSERT_TRUE(screen.Load(dir / "a.ans", false));
  ASSERT_TRUE(screen.Load(dir / "b.ans", true));
  EXPECT_EQ(screen.CharAt(1, 2), 't');
  EXPECT_FALSE(screen.Load(dir / "missing.ans", false));
}

}  // namespace
}  // namespace kelvo
