// TAnsiBuffer is a small terminal emulator: it draws text with ANSI escape
// sequences and the BBS colour codes (pipe, at and heart codes) into a screen
// of 80 columns and a fixed number of lines, and writes the screen back as
// plain text with pipe colour codes. It renders FILE_ID.DIZ descriptions.
//
// Nothing in the input can move the cursor off the screen: every move is
// clamped into 1..80 and 1..MaxLines, and escape parameters are collected up
// to 255 characters only.
#ifndef KELVO_FILEBASE_ANSI_BUFFER_H_
#define KELVO_FILEBASE_ANSI_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

class TAnsiBuffer {
 public:
  static constexpr int kColumns = 80;

  // A screen of max_lines lines (at least 1), cleared.
  explicit TAnsiBuffer(int32_t max_lines);
  TAnsiBuffer(const TAnsiBuffer&) = delete;
  TAnsiBuffer& operator=(const TAnsiBuffer&) = delete;
  ~TAnsiBuffer();

  void Clear();
  void ResetEscape();
  void SetFore(uint8_t c);
  void SetBack(uint8_t c);
  // Stores ch with Attr at the cursor and advances; true when the cell was
  // the last one of the screen (the cursor then stays).
  bool PutChar(uint8_t ch);
  void GotoXY(int64_t x, int64_t y);
  // One character through the colour-code modes, then PlainChar.
  void ProcessChar(uint8_t ch);
  // One character outside the colour codes.
  void PlainChar(uint8_t ch);
  // Feeds input; true when reading must stop (an end-of-file mark, or a line
  // feed on the last line).
  bool ProcessBuffer(const uint8_t* bytes, size_t count);
  // Reads a file into the screen (after Clear, or below what is there when
  // append). With no_follow a symbolic link is refused. False when the file
  // cannot be opened.
  bool Load(const std::string& name, bool append, bool no_follow = false);

  int LineLength(int y) const;
  bool IsBlankLine(int y) const;
  void FindLastLine();
  bool HasColors() const;
  // Writes lines 1..LastLine with pipe codes, at most width columns each.
  // Nothing happens when the file exists and overwrite is false. False when
  // the file could not be written.
  [[nodiscard]] bool SaveAsText(const std::string& name, bool overwrite, bool color_every_line,
                  int width);

  int32_t MaxLines() const { return max_lines_; }
  int CurX() const { return cur_x_; }
  int CurY() const { return cur_y_; }
  uint8_t Attr() const { return attr_; }
  int LastLine() const { return last_line_; }
  uint8_t CharAt(int x, int y) const { return cells_[CellIndex(x, y)]; }
  uint8_t AttrAt(int x, int y) const { return cells_[CellIndex(x, y) + 1]; }

 private:
  size_t CellIndex(int x, int y) const {
    return (static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1)) * 2;
  }
  void AtCode(uint8_t ch);
  void HeartCode(uint8_t ch);
  void PipeCode(uint8_t ch);
  // Ends an at-code that was no code: "@", what was collected, then ch.
  void ReplayAtCode(bool with_ch, uint8_t ch);
  void EscapeChar(uint8_t ch);
  // Takes the next parameter off the front of EscText.
  int64_t NextParam();
  void SelectGraphic();

  int32_t max_lines_;
  std::vector<uint8_t> cells_;
  int cur_x_ = 1;
  int cur_y_ = 1;
  uint8_t attr_ = 7;
  int last_line_ = 1;
  uint8_t esc_state_ = 0;
  std::string esc_text_;
  uint8_t saved_x_ = 0;
  uint8_t saved_y_ = 0;
  uint8_t last_char_ = 0;
  bool color_codes_ = true;
  bool pipe_mode_ = false;
  bool at_mode_ = false;
  bool heart_mode_ = false;
  std::string code_buf_;
};

}  // namespace kelvo

#endif  // KELVO_FILEBASE_ANSI_BUFFER_H_
