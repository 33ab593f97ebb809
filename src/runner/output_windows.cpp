/*
 * Keeps a text screen in the Cells array and mirrors its changes to a terminal through virtual
 * calls made while IsActive is set. The writers store characters through PutCell, which refuses
 * cells off the screen, then pass the touched span to ShowCells and put the cursor back with
 * ShowCursor. WriteChar adds cursor movement and scrolling, and may leave the terminal one scroll
 * behind the copy, which PendingScroll records. Public coordinates are 1-based while Cells, the
 * cursor and the window fields are 0-based, so the public methods convert between them.
 */
#include "runner/output_windows.h"

#include <algorithm>
#include <vector>

namespace kelvo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The colour code of "|" + a + b, or -1 when the three characters are text.
// Only two digits with a value of at most 31 make a code ("|00" included);
// the log strips exactly the same codes, so screen and log agree.
int PipeCode(char a, char b) {
  // "|15" gives 15 and "|07" gives 7, while "|32" gives -1 and is drawn as it stands.
  if (!IsDigit(a) || !IsDigit(b)) return -1;
  int n = (a - '0') * 10 + (b - '0');
  return n < 32 ? n : -1;
}

uint8_t ApplyPipeCode(uint8_t attr, int code) {
  // Codes 0-15 replace the low four bits, the foreground; 16-31 replace the high four, the
  // background. From attribute 7, code 17 gives 1 * 16 + 7 = 23.
  if (code < 16) return static_cast<uint8_t>((attr & 0xF0) | code);
  return static_cast<uint8_t>((attr & 0x0F) | ((code - 16) << 4));
}

}  // namespace

TOutputWindows::TOutputWindows(bool active) : IsActive(active) {}

void TOutputWindows::SetHeight(int rows) {
  // Heights other than 50 become 25. The window is reset to the whole screen before GotoXY runs,
  // so a cursor left below a shorter screen is pulled back inside.
  Height = rows == kMaxScreenRows ? kMaxScreenRows : 25;
  WinLeft = 0;
  WinTop = 0;
  WinRight = kScreenColumns - 1;
  WinBottom = Height - 1;
  GotoXY(WhereX(), WhereY());
}

void TOutputWindows::SetWindow(int x1, int y1, int x2, int y2, bool home) {
  // An inverted window, or one that leaves the screen, is ignored and the old one stays. This also
  // keeps left <= right and top <= bottom, which std::clamp in GotoXY requires.
  if (x1 < 1 || y1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 > y2 || y2 > Height) return;
  WinLeft = x1 - 1;
  WinTop = y1 - 1;
  WinRight = x2 - 1;
  WinBottom = y2 - 1;
  if (home) {
    GotoXY(x1, y1);
  } else {
    GotoXY(WhereX(), WhereY());
  }
}

void TOutputWindows::GotoXY(int x, int y) {
  CursorX = std::clamp(x - 1, WinLeft, WinRight);
  CursorY = std::clamp(y - 1, WinTop, WinBottom);
  if (IsActive) ShowCursor();
}

bool TOutputWindows::PutCell(int x, int y, uint8_t ch, uint8_t attr) {
  // Tested against Height, not the array's 50 rows: on a 25-row screen the 0-based rows 25-49 are
  // refused.
  if (x < 0 || x >= kScreenColumns || y < 0 || y >= Height) return false;
  Cells[y][x].Ch = ch;
  Cells[y][x].Attr = attr;
  return true;
}

void TOutputWindows::WriteXY(int x, int y, uint8_t attr, std::string_view text) {
  int first = -1, last = -1;
  for (size_t i = 0; i < text.size(); i++) {
    int col = x - 1 + static_cast<int>(i);
    // Past the right edge nothing more can land on the screen, but cells left of it are only
    // skipped, since later ones may.
    if (col >= kScreenColumns) break;
    if (!PutCell(col, y - 1, static_cast<uint8_t>(text[i]), attr)) continue;
    if (first < 0) first = col;
    last = col;
  }
  if (IsActive && first >= 0) {
    ShowCells(first, last, y - 1);
    ShowCursor();
  }
}

void TOutputWindows::WritePipeXY(int x, int y, uint8_t attr, int width, std::string_view text) {
  int written = 0, first = -1, last = -1;
  auto put = [&](char c) {
    int col = x - 1 + written;
    if (PutCell(col, y - 1, static_cast<uint8_t>(c), attr)) {
      if (first < 0) first = col;
      last = col;
    }
    // Counts cells off the screen too, so clipped text keeps its columns and its width.
    written++;
  };
  for (size_t i = 0; i < text.size() && written < width; i++) {
    // A code needs both digits inside the text, so a trailing "|1" is drawn. Codes use up no
    // width, and the last colour set also paints the padding.
    if (text[i] == '|' && i + 2 < text.size()) {
      int code = PipeCode(text[i + 1], text[i + 2]);
      if (code >= 0) {
        attr = ApplyPipeCode(attr, code);
        i += 2;
        continue;
      }
    }
    put(text[i]);
  }
  while (written < width) put(' ');
  if (IsActive && first >= 0) {
    ShowCells(first, last, y - 1);
    ShowCursor();
  }
}

void TOutputWindows::WriteChar(char c) {
  // The copy scrolled when its last cell was filled. The terminal must catch up before this
  // character is handled, or it would be drawn against rows that no longer match.
  if (PendingScroll) {
    PendingScroll = false;
    if (IsActive) ScrollTerminal();
  }
  switch (c) {
    case 8:
      if (CursorX > WinLeft) CursorX--;
      break;
    case 10:
      // Above the bottom row a line feed also returns to the left edge; on the bottom row it only
      // calls ScrollUp. WriteLine sends CR first and so does not depend on the difference.
      if (CursorY >= WinBottom) {
        ScrollUp();
      } else {
        CursorY++;
        CursorX = WinLeft;
      }
      break;
    case 13:
      CursorX = WinLeft;
      break;
    default:
      if (PutCell(CursorX, CursorY, static_cast<uint8_t>(c), TextAttr) && IsActive) {
        ShowCells(CursorX, CursorX, CursorY);
      }
      if (CursorX < WinRight) {
        CursorX++;
      } else if (CursorY >= WinBottom) {
        // Filling the window's last cell scrolls the copy now, the terminal
        // only when the next character comes.
        CursorX = WinLeft;
        ScrollCells();
        PendingScroll = true;
      } else {
        CursorX = WinLeft;
        CursorY++;
      }
      break;
  }
  if (IsActive) ShowCursor();
}

void TOutputWindows::WriteString(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void TOutputWindows::WriteLine(std::string_view text) {
  WriteString(text);
  WriteChar(13);
  WriteChar(10);
}

void TOutputWindows::ClearCells() {
  for (auto& row : Cells) {
    for (TCell& cell : row) cell = TCell{};
  }
  for (int y = WinTop; y <= WinBottom; y++) {
    for (int x = WinLeft; x <= WinRight; x++) PutCell(x, y, ' ', TextAttr);
  }
  CursorX = WinLeft;
  CursorY = WinTop;
}

void TOutputWindows::ScrollCells() {
  // Going from top to bottom reads each row before it is overwritten. Columns outside the window
  // stay where they are.
  for (int y = WinTop; y < WinBottom; y++) {
    for (int x = WinLeft; x <= WinRight; x++) Cells[y][x] = Cells[y + 1][x];
  }
  for (int x = WinLeft; x <= WinRight; x++) PutCell(x, WinBottom, ' ', 7);
}

void TOutputWindows::GetScreenImage(int x1, int y1, int x2, int y2, TScreenImage& image) const {
  // Clamping each far edge against the near one leaves at least one cell and at most 80 * 50 =
  // 4000, exactly what Data holds.
  x1 = std::clamp(x1, 1, kScreenColumns);
  x2 = std::clamp(x2, x1, kScreenColumns);
  y1 = std::clamp(y1, 1, Height);
  y2 = std::clamp(y2, y1, Height);
  size_t n = 0;
  for (int y = y1; y <= y2; y++) {
    for (int x = x1; x <= x2; x++) image.Data[n++] = Cells[y - 1][x - 1];
  }
  image.CursorX = static_cast<uint8_t>(WhereX());
  image.CursorY = static_cast<uint8_t>(WhereY());
  image.TextAttr = TextAttr;
  image.X1 = static_cast<uint8_t>(x1);
  image.X2 = static_cast<uint8_t>(x2);
  image.Y1 = static_cast<uint8_t>(y1);
  image.Y2 = static_cast<uint8_t>(y2);
}

void TOutputWindows::PutScreenImage(const TScreenImage& image) {
  int width = image.X2 - image.X1 + 1;
  if (width <= 0 || image.Y2 < image.Y1) return;
  size_t n = 0;
  // The rectangle comes from the image itself, so the loop stops before a row that would read past
  // the end of Data.
  for (int y = image.Y1; y <= image.Y2 && n + width <= std::size(image.Data); y++) {
    for (int x = image.X1; x <= image.X2; x++) {
      const TCell& cell = image.Data[n++];
      PutCell(x - 1, y - 1, static_cast<uint8_t>(cell.Ch), static_cast<uint8_t>(cell.Attr));
    }
    if (IsActive && y <= Height) {
      ShowCells(image.X1 - 1, std::min<int>(image.X2, kScreenColumns) - 1, y - 1);
    }
  }
  TextAttr = image.TextAttr;
  GotoXY(image.CursorX, image.CursorY);
}

void TOutputWindows::DrawPackedImage(const uint8_t* data, size_t length, int width, int x,
                                     int y) {
  width = std::clamp(width, 1, kScreenColumns);
  // As many rows as fit the image's 4000 cells: width 80 gives 50. Whatever is unpacked beyond
  // them is dropped by put.
  const int max_rows = static_cast<int>(std::size(TScreenImage{}.Data)) / width;
  std::vector<TCell> cells(static_cast<size_t>(width) * max_rows);
  int col = 1, row = 1;
  uint8_t attr = 7;
  auto put = [&](uint8_t c) {
    if (col <= width && row <= max_rows) {
      cells[static_cast<size_t>(row - 1) * width + (col - 1)] = TCell{c, attr};
    }
    col++;
  };
  for (size_t i = 0; i < length; i++) {
    uint8_t b = data[i];
    // Bytes 27-31 are ignored. Runs store their count less one: 25, 4 makes five spaces, and 26,
    // 2, 'x' makes three x. A run cut off by the end of the data ends the unpacking.
    if (b < 16) {
      attr = static_cast<uint8_t>((attr & 0xF0) | b);
    } else if (b < 24) {
      attr = static_cast<uint8_t>((attr & 0x0F) | ((b - 16) << 4));
    } else if (b == 24) {
      col = 1;
      row++;
    } else if (b == 25) {
      if (++i >= length) break;
      for (int k = 0; k <= data[i]; k++) put(' ');
    } else if (b == 26) {
      if (i + 2 >= length) break;
      uint8_t n = data[i + 1], c = data[i + 2];
      i += 2;
      for (int k = 0; k <= n; k++) put(c);
    } else if (b >= 32) {
      put(b);
    }
  }
  int rows = std::min(row, max_rows);
  TScreenImage image;
  image.X1 = static_cast<uint8_t>(std::clamp(x, 1, kScreenColumns));
  image.X2 = static_cast<uint8_t>(std::clamp(x + width - 1, 1, kScreenColumns));
  image.Y1 = static_cast<uint8_t>(std::clamp(y, 1, Height));
  image.Y2 = static_cast<uint8_t>(std::clamp(y + rows - 1, 1, Height));
  // What falls past the screen's right or bottom edge is not shown.
  const int w = image.X2 - image.X1 + 1;
  const int h = image.Y2 - image.Y1 + 1;
  // The unpacked rows are width cells long but the image's only w, hence the two index formulas.
  // Width 80 drawn at x = 11 leaves w = 70.
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      image.Data[r * w + c] = cells[static_cast<size_t>(r) * width + c];
    }
  }
  // Capped at 255 so that the byte cannot wrap round to a small column; PutScreenImage then clamps
  // the cursor into the window.
  image.CursorX = static_cast<uint8_t>(std::min(x + col - 1, 255));
  image.CursorY = static_cast<uint8_t>(std::min(y + row - 1, 255));
  image.TextAttr = attr;
  PutScreenImage(image);
}

TCell TOutputWindows::CellAt(int x, int y) const {
  if (x < 1 || x > kScreenColumns || y < 1 || y > kMaxScreenRows) return TCell{};
  return Cells[y - 1][x - 1];
}

std::string TOutputWindows::RowText(int y) const {
  std::string s;
  for (int x = 1; x <= kScreenColumns; x++) {
    uint16_t ch = CellAt(x, y).Ch;
    // An empty cell holds 0; turning it into a space keeps the string at 80 characters, with
    // column x at index x - 1.
    s += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return s;
}

}  // namespace kelvo
