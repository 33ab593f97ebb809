#include "runner/console.h"

#include "common/cp437.h"
#include "platform/env.h"

namespace kelvo {

namespace {

// Console colour numbers (blue is 1, red 4) to ANSI colour numbers (red is
// 1, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(int attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
  int f = fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8];
  int b = bg < 8 ? 40 + kAnsiColour[bg] : 100 + kAnsiColour[bg - 8];
  return "\x1b[0;" + std::to_string(f) + ";" + std::to_string(b) + "m";
}

std::string MoveTo(int x, int y) {  // 0-based
  return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

}  // namespace

bool TOutput::DrawsOnTerminal(bool screen_on) {
  return screen_on && CurrentEnv()->StdoutIsTerminal();
}

TOutput::TOutput(bool screen_on)
    : TOutputWindows(DrawsOnTerminal(screen_on)),
      Plain(screen_on && !CurrentEnv()->StdoutIsTerminal()) {
  // A terminal cannot be resized from here: one of exactly 50 rows is used
  // as such, any other as 25 rows.
  int columns = 0, rows = 0;
  SetHeight(CurrentEnv()->TerminalSize(&columns, &rows) && rows == kMaxScreenRows
                ? kMaxScreenRows
                : 25);
  if (Active()) CurrentEnv()->WriteStdout("\x1b[?25h");
  SetCloseEnabled(false);
  TextAttr = 7;
  ClearWindow();
}

TOutput::~TOutput() {
  SetCloseEnabled(true);
  if (Active()) CurrentEnv()->WriteStdout("\x1b[0m\x1b[?25h");
}

void TOutput::ClearWindow() {
  ClearCells();
  if (!Active()) return;
  std::string out = Sgr(TextAttr);
  std::string blanks(static_cast<size_t>(WinRight - WinLeft + 1), ' ');
  for (int y = WinTop; y <= WinBottom; y++) out += MoveTo(WinLeft, y) + blanks;
  out += MoveTo(CursorX, CursorY);
  CurrentEnv()->WriteStdout(out);
}

void TOutput::ScrollUp() {
  ScrollCells();
  if (Active()) ScrollTerminal();
}

void TOutput::ScrollTerminal() {
  std::string out;
  int attr = -1;
  if (WinTop == WinBottom) {
    // A region of one row is no region to a terminal: redraw the row.
    AppendCells(out, WinLeft, WinRight, WinTop, attr);
  } else {
    // The scroll region holds whole rows; the cells left and right of the
    // window move with it and are put back from the copy afterwards.
    out = "\x1b[" + std::to_string(WinTop + 1) + ";" + std::to_string(WinBottom + 1) + "r" +
          Sgr(7) + "\x1b[1S\x1b[r";
    for (int y = WinTop; y <= WinBottom; y++) {
      if (WinLeft > 0) AppendCells(out, 0, WinLeft - 1, y, attr);
      if (WinRight < kScreenColumns - 1) {
        AppendCells(out, WinRight + 1, kScreenColumns - 1, y, attr);
      }
    }
  }
  out += MoveTo(CursorX, CursorY);
  CurrentEnv()->WriteStdout(out);
}

void TOutput::AppendCells(std::string& out, int x1, int x2, int y, int& attr) {
  out += MoveTo(x1, y);
  for (int x = x1; x <= x2; x++) {
    const TCell& cell = Cells[y][x];
    if (cell.Attr != attr) {
      attr = cell.Attr;
      out += Sgr(attr);
    }
    out += Cp437ToUtf8(static_cast<uint8_t>(cell.Ch));
  }
}

void TOutput::ShowCells(int x1, int x2, int y) {
  std::string out;
  int attr = -1;
  AppendCells(out, x1, x2, y, attr);
  CurrentEnv()->WriteStdout(out);
}

void TOutput::ShowCursor() { CurrentEnv()->WriteStdout(MoveTo(CursorX, CursorY)); }

void TOutput::PlainLine(const std::string& text) {
  if (Plain) CurrentEnv()->WriteStdout(text + "\n");
}

}  // namespace kelvo
