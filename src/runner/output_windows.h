// TOutputWindows is the model of the 80-column text screen: every cell
// (character and colour) in an off-screen copy, the cursor, the current
// colour and the text window in which lines scroll. Every operation changes
// the copy first; when the screen is active it also shows the change through
// the terminal half, which a subclass (TOutput) provides. With the screen
// inactive the copy is kept all the same, so what would have been shown can
// always be read back (GetScreenImage, CellAt).
#ifndef KELVO_RUNNER_OUTPUT_WINDOWS_H_
#define KELVO_RUNNER_OUTPUT_WINDOWS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

constexpr int kScreenColumns = 80;
constexpr int kMaxScreenRows = 50;

#pragma pack(push, 1)
struct TCell {
  uint16_t Ch = 0;
  uint16_t Attr = 0;
};
static_assert(sizeof(TCell) == 4);

// A saved rectangle of the screen with the cursor and colour.
struct TScreenImage {
  TCell Data[4000];  // the rectangle's cells, row after row
  uint8_t CursorX;   // 1-based
  uint8_t CursorY;
  uint8_t TextAttr;
  uint8_t X1;  // left column
  uint8_t X2;  // right column
  uint8_t Y1;  // top row
  uint8_t Y2;  // bottom row
};
#pragma pack(pop)
static_assert(sizeof(TScreenImage) == 16007);
static_assert(offsetof(TScreenImage, CursorX) == 16000);

class TOutputWindows {
 public:
  explicit TOutputWindows(bool active);
  TOutputWindows(const TOutputWindows&) = delete;
  TOutputWindows& operator=(const TOutputWindows&) = delete;
  virtual ~TOutputWindows() = default;

  bool Active() const { return IsActive; }
  int ScreenHeight() const { return Height; }
  uint8_t TextAttr = 7;  // background * 16 + foreground

  // All coordinates are 1-based screen columns and rows.
  void SetWindow(int x1, int y1, int x2, int y2, bool home);
  void GotoXY(int x, int y);  // clamped into the window
  int WhereX() const { return CursorX + 1; }
  int WhereY() const { return CursorY + 1; }
  int WindowLeft() const { return WinLeft + 1; }
  int WindowTop() const { return WinTop + 1; }
  int WindowRight() const { return WinRight + 1; }
  int WindowBottom() const { return WinBottom + 1; }

  // Plain text in one colour; the cursor does not move.
  void WriteXY(int x, int y, uint8_t attr, std::string_view text);
  // Exactly width cells, pipe colour codes interpreted, cut or padded with
  // spaces; the cursor does not move.
  void WritePipeXY(int x, int y, uint8_t attr, int width, std::string_view text);
  // Teletype output at the cursor inside the window.
  void WriteChar(char c);
  void WriteString(std::string_view text);
  void WriteLine(std::string_view text);  // text, then CR LF

  // Blanks the window, empties the rest of the copy, cursor to the window's
  // top left.
  virtual void ClearWindow() = 0;
  // Scrolls the window up one row, the freed row blank in colour 7.
  virtual void ScrollUp() = 0;

  void GetScreenImage(int x1, int y1, int x2, int y2, TScreenImage& image) const;
  void PutScreenImage(const TScreenImage& image);
  // Unpacks a packed image (colour, row, run and character bytes) of the
  // given width and shows it with its top left at (x, y).
  void DrawPackedImage(const uint8_t* data, size_t length, int width, int x, int y);

  // The off-screen copy: the cell at (x, y), and the characters of a row.
  TCell CellAt(int x, int y) const;
  std::string RowText(int y) const;

 protected:
  // The terminal half, called only while the screen is active.
  virtual void ShowCells(int x1, int x2, int y) = 0;  // a row's cells from the copy
  virtual void ShowCursor() = 0;
  virtual void ScrollTerminal() = 0;  // the window's rows, on the terminal only

  // The off-screen halves of ClearWindow and ScrollUp.
  void ClearCells();
  void ScrollCells();
  void SetHeight(int rows);
  bool PutCell(int x, int y, uint8_t ch, uint8_t attr);  // 0-based; false outside

  TCell Cells[kMaxScreenRows][kScreenColumns];
  int CursorX = 0;  // 0-based
  int CursorY = 0;
  int WinLeft = 0, WinTop = 0, WinRight = kScreenColumns - 1, WinBottom = 24;

 private:
  bool IsActive;
  int Height = 25;
  bool PendingScroll = false;
};

}  // namespace kelvo

#endif  // KELVO_RUNNER_OUTPUT_WINDOWS_H_
