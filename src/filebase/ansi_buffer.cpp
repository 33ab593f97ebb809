/*
 * Turns a stream of bytes into a grid of character and attribute pairs, and the grid back into
 * lines of text. Load hands blocks to ProcessBuffer, which deals with line feeds and the end mark
 * itself and gives other bytes to ProcessChar; there an open colour code takes the byte, otherwise
 * PlainChar draws it or feeds the escape parser. The parser state lives in members, so a sequence
 * cut by a block border goes on in the next block. HasColors and SaveAsText stop at last_line_, so
 * it must be current before they run.
 */
#include "filebase/ansi_buffer.h"

#include <algorithm>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"

namespace kelvo {
namespace {

constexpr uint8_t kLf = 10, kCr = 13, kSub = 26, kEsc = 27, kTab = 9, kFf = 12;
constexpr uint8_t kHeart = 3;
constexpr size_t kMaxEscText = 255;
// Large enough for any screen, small enough never to overflow.
constexpr int64_t kMaxParam = 1000000;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to PC colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the digit after a heart; each entry is a whole attribute, so 4 gives 31 (0x1F),
// bright white on blue.
constexpr uint8_t kHeartAttr[10] = {7, 11, 14, 5, 31, 2, 12, 9, 1, 3};

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
uint8_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// At least one line must exist, because the cursor and last_line_ start at 1. Each cell takes two
// bytes, character then attribute: 100 lines need 16000 bytes.
TAnsiBuffer::TAnsiBuffer(int32_t max_lines)
    : max_lines_(std::max<int32_t>(max_lines, 1)),
      cells_(static_cast<size_t>(max_lines_) * kColumns * 2) {
  Clear();
}

TAnsiBuffer::~TAnsiBuffer() = default;

void TAnsiBuffer::Clear() {
  last_line_ = 1;
  cur_x_ = 1;
  cur_y_ = 1;
  attr_ = 7;
  pipe_mode_ = at_mode_ = heart_mode_ = false;
  code_buf_.clear();
  // Zero marks a cell as never written, which differs from a drawn space; LineLength and HasColors
  // rely on it.
  std::fill(cells_.begin(), cells_.end(), 0);
  ResetEscape();
}

void TAnsiBuffer::ResetEscape() {
  esc_state_ = 0;
  esc_text_.clear();
}

// c must be 0..15 here and in SetBack: it is added, not masked, so a larger value would spill out
// of its half of the attribute.
void TAnsiBuffer::SetFore(uint8_t c) { attr_ = static_cast<uint8_t>((attr_ & 0xF0) + c); }
void TAnsiBuffer::SetBack(uint8_t c) { attr_ = static_cast<uint8_t>((attr_ & 0x0F) + c * 16); }

bool TAnsiBuffer::PutChar(uint8_t ch) {
  size_t i = CellIndex(cur_x_, cur_y_);
  cells_[i] = ch;
  cells_[i + 1] = attr_;
  // The wrap happens at once: after a character in column 80 the cursor is already in column 1 of
  // the next line.
  if (cur_x_ < kColumns) {
    ++cur_x_;
  } else if (cur_y_ == max_lines_) {
    return true;
  } else {
    cur_x_ = 1;
    ++cur_y_;
  }
  return false;
}

void TAnsiBuffer::GotoXY(int64_t x, int64_t y) {
  cur_x_ = static_cast<int>(std::clamp<int64_t>(x, 1, kColumns));
  cur_y_ = static_cast<int>(std::clamp<int64_t>(y, 1, max_lines_));
}

bool TAnsiBuffer::ProcessBuffer(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t ch = bytes[i];
    // Raised only when another byte arrives, so a line feed that ends the input does not count an
    // empty line after it.
    if (cur_y_ > last_line_) last_line_ = cur_y_;
    if (ch == kLf) {
      if (cur_y_ == max_lines_) return true;
      if (pipe_mode_) {
        // A pipe code cut by the line end is shown as typed.
        pipe_mode_ = false;
        PutChar('|');
        std::string held = code_buf_;
        code_buf_.clear();
        if (!held.empty()) ProcessChar(static_cast<uint8_t>(held[0]));
        // Shown at the end of a line, it wrapped the cursor onto the next;
        // on the last line the line feed ends reading like any other.
        if (cur_y_ == max_lines_) return true;
      }
      ++cur_y_;
      // After a CR the cursor is in column 1 already, unless the CR ended an
      // escape sequence: then it stays where the sequence left it.
      if (last_char_ != kCr) cur_x_ = 1;
    } else if (ch == kSub) {
      return true;
    } else {
      ProcessChar(ch);
    }
  }
  return false;
}

void TAnsiBuffer::ProcessChar(uint8_t ch) {
  if (at_mode_) {
    AtCode(ch);
  } else if (heart_mode_) {
    HeartCode(ch);
  } else if (pipe_mode_) {
    PipeCode(ch);
  } else {
    PlainChar(ch);
  }
}

void TAnsiBuffer::ReplayAtCode(bool with_ch, uint8_t ch) {
  at_mode_ = false;
  std::string held = code_buf_;
  code_buf_.clear();
  // Stored directly, because PlainChar would take this "@" as the start of a new code. The byte
  // that broke the code does go through PlainChar and may open one: in "@1@" the second "@" does.
  PutChar('@');
  for (char c : held) PlainChar(static_cast<uint8_t>(c));
  if (with_ch) PlainChar(ch);
}

// "@" then two hexadecimal digits (or "X" and two) and "@": the first digit
// is the low half of the attribute, the second the high half.
void TAnsiBuffer::AtCode(uint8_t ch) {
  switch (code_buf_.size()) {
    case 0:
      if (ch == 'X' || IsHexDigit(ch)) {
        code_buf_ += static_cast<char>(ch);
      } else {
        ReplayAtCode(true, ch);
      }
      break;
    case 1:
      if (IsHexDigit(ch)) {
        code_buf_ += static_cast<char>(ch);
      } else {
        ReplayAtCode(true, ch);
      }
      break;
    case 2:
      if (code_buf_[0] == 'X' && IsHexDigit(ch)) {
        code_buf_ += static_cast<char>(ch);
      } else if (ch == '@') {
        // For example "@E1@" gives 14 + 16 * 1 = 0x1E, yellow on blue.
        attr_ = static_cast<uint8_t>(HexValue(static_cast<uint8_t>(code_buf_[0])) +
                                     16 * HexValue(static_cast<uint8_t>(code_buf_[1])));
        at_mode_ = false;
        code_buf_.clear();
      } else {
        ReplayAtCode(true, ch);
      }
      break;
    default:
      if (ch == '@') {
        attr_ = static_cast<uint8_t>(HexValue(static_cast<uint8_t>(code_buf_[1])) +
                                     16 * HexValue(static_cast<uint8_t>(code_buf_[2])));
        at_mode_ = false;
        code_buf_.clear();
      } else {
        ReplayAtCode(true, ch);
      }
      break;
  }
}

void TAnsiBuffer::HeartCode(uint8_t ch) {
  // Left before PlainChar runs, so that a second heart can open the mode again.
  heart_mode_ = false;
  if (IsDigit(ch)) {
    attr_ = kHeartAttr[ch - '0'];
  } else {
    PutChar(kHeart);
    PlainChar(ch);
  }
}

void TAnsiBuffer::PipeCode(uint8_t ch) {
  code_buf_ += static_cast<char>(ch);
  if (code_buf_.size() < 2) return;
  uint8_t a = static_cast<uint8_t>(code_buf_[0]);
  uint8_t b = static_cast<uint8_t>(code_buf_[1]);
  pipe_mode_ = false;
  code_buf_.clear();
  int n = (IsDigit(a) && IsDigit(b)) ? (a - '0') * 10 + (b - '0') : 0;
  // n is also 0 when the two characters are not digits, so a real "00" needs its own test.
  bool zero = a == '0' && b == '0';
  // 0 to 15 set the foreground and 16 to 31 the background: "|17" turns attribute 0x07 into 0x17,
  // while "|32" is out of range and shown as typed.
  if ((n >= 1 && n <= 31) || zero) {
    if (n <= 15) {
      SetFore(static_cast<uint8_t>(n));
    } else {
      SetBack(static_cast<uint8_t>(n - 16));
    }
  } else {
    PutChar('|');
    PlainChar(a);
    PlainChar(b);
  }
}

// esc_state_ is 0 in plain text, 1 after ESC and 2 inside "ESC [". Colour codes are recognised
// only in state 0, so they cannot begin within an escape sequence.
void TAnsiBuffer::PlainChar(uint8_t ch) {
  switch (esc_state_) {
    case 0:
      if (ch == 0 || ch == kFf) {
      } else if (ch == kTab) {
        cur_x_ = std::min(cur_x_ + 8, kColumns);
      } else if (ch == kCr) {
        cur_x_ = 1;
      } else if (ch == kEsc) {
        esc_state_ = 1;
      } else {
        if (color_codes_ && ch == kHeart) {
          heart_mode_ = true;
        } else if (color_codes_ && ch == '@') {
          at_mode_ = true;
        } else if (color_codes_ && ch == '|') {
          pipe_mode_ = true;
        } else {
          PutChar(ch);
        }
        ResetEscape();
      }
      break;
    case 1:
      if (ch == '[') {
        esc_state_ = 2;
        esc_text_.clear();
      } else {
        // ESC without "[" is dropped together with the character after it.
        esc_state_ = 0;
      }
      break;
    default:
      EscapeChar(ch);
      break;
  }
  // ProcessBuffer looks at this on a line feed to decide whether the column goes back to 1.
  last_char_ = ch;
}

// Reads digits up to the first other character and removes that one too: "5;7" returns 5 and
// leaves "7". An empty or missing number returns 0, which callers treat as not given.
int64_t TAnsiBuffer::NextParam() {
  size_t i = 0;
  int64_t n = 0;
  while (i < esc_text_.size() && IsDigit(static_cast<uint8_t>(esc_text_[i]))) {
    // Capped at every digit, so a long run of digits cannot overflow.
    n = std::min<int64_t>(n * 10 + (esc_text_[i] - '0'), kMaxParam);
    ++i;
  }
  if (i < esc_text_.size()) {
    esc_text_.erase(0, i + 1);
  } else {
    esc_text_.clear();
  }
  return n;
}

// Applies the parameters from left to right, each on the result of the one before. From attribute
// 7, "1;31" first sets the bright bit (0x0F), then replaces the low three bits with PC red, 4,
// giving 0x0C.
void TAnsiBuffer::SelectGraphic() {
  while (!esc_text_.empty()) {
    int64_t p = NextParam();
    if (p == 0) {
      attr_ = 7;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 5) {
      attr_ |= 0x80;
    } else if (p == 7) {
      // Swaps the three-bit colours and keeps the blink bit: 0x17 becomes 0x71.
      uint8_t fg = attr_ & 0x07;
      uint8_t bg = (attr_ >> 4) & 0x07;
      attr_ = static_cast<uint8_t>((attr_ & 0x80) | (fg << 4) | bg);
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x0F) | (kAnsiToPc[p - 40] << 4));
    }
  }
}

void TAnsiBuffer::EscapeChar(uint8_t ch) {
  if (IsDigit(ch) || ch == ';' || ch == '?') {
    // Characters beyond the limit are dropped but still consumed, so they do not show up as text.
    if (esc_text_.size() < kMaxEscText) esc_text_ += static_cast<char>(ch);
    return;
  }
  // A missing or zero count moves by one: "ESC[A" and "ESC[0A" do the same.
  auto count = [this] {
    int64_t n = NextParam();
    return n == 0 ? 1 : n;
  };
  switch (ch) {
    case 'A':
      GotoXY(cur_x_, cur_y_ - count());
      break;
    case 'B':
      GotoXY(cur_x_, cur_y_ + count());
      break;
    case 'C':
      GotoXY(cur_x_ + count(), cur_y_);
      break;
    case 'D':
      GotoXY(cur_x_ - count(), cur_y_);
      break;
    case 'H':
    case 'f': {
      int64_t y = NextParam();
      int64_t x = NextParam();
      GotoXY(x == 0 ? 1 : x, y == 0 ? 1 : y);
      break;
    }
    case 'K':
      // Erased cells become spaces in the current attribute, so they count for LineLength although
      // IsBlankLine ignores them. The cursor stays.
      for (int x = cur_x_; x <= kColumns; ++x) {
        size_t i = CellIndex(x, cur_y_);
        cells_[i] = ' ';
        cells_[i + 1] = attr_;
      }
      break;
    case 'm':
      SelectGraphic();
      break;
    case 's':
      saved_x_ = static_cast<uint8_t>(cur_x_);
      saved_y_ = static_cast<uint8_t>(cur_y_);
      break;
    case 'u':
      // With nothing saved yet both values are 0, and GotoXY clamps them to the top left corner.
      GotoXY(saved_x_, saved_y_);
      break;
    default:  // "J", "h" and anything unknown
      break;
  }
  ResetEscape();
}

bool TAnsiBuffer::Load(const std::string& name, bool append, bool no_follow) {
  if (append) {
    FindLastLine();
    // On a full screen the clamp puts the cursor on the last line, and new text overwrites what is
    // there.
    GotoXY(1, static_cast<int64_t>(last_line_) + 1);
  } else {
    // This comes before the open, so a failed load leaves an empty screen.
    Clear();
  }
  TSharedFile f(name);
  if (no_follow) {
    OpenOptions options = ShareOptions(kShareFull);
    options.no_follow = true;
    if (CurrentEnv()->OpenFile(name, options, &f.Handle) != kIoOk) return false;
  } else if (!ResetShared(f, 1, kShareFull)) {
    return false;
  }
  uint8_t block[4096];
  for (;;) {
    size_t got = 0;
    // A read error ends the loop just as the end of the file does: true means that the file was
    // opened, not that all of it was drawn.
    if (!BlockReadShared(f, block, sizeof block, &got) || got == 0) break;
    if (ProcessBuffer(block, got)) break;
  }
  f.Close();
  return true;
}

// The column of the last written cell, 0 for an untouched line; trailing spaces that were drawn
// count.
int TAnsiBuffer::LineLength(int y) const {
  for (int x = kColumns; x >= 1; --x) {
    if (CharAt(x, y) != 0) return x;
  }
  return 0;
}

bool TAnsiBuffer::IsBlankLine(int y) const {
  for (int x = 1; x <= kColumns; ++x) {
    uint8_t c = CharAt(x, y);
    if (c != 0 && c != ' ' && c != 255) return false;
  }
  return true;
}

void TAnsiBuffer::FindLastLine() {
  last_line_ = 1;
  for (int y = max_lines_; y >= 1; --y) {
    if (!IsBlankLine(y)) {
      last_line_ = y;
      break;
    }
  }
}

bool TAnsiBuffer::HasColors() const {
  for (int y = 1; y <= last_line_; ++y) {
    int len = LineLength(y);
    for (int x = 1; x <= len; ++x) {
      uint8_t a = AttrAt(x, y);
      // Untouched cells hold attribute 0 and plain text 7, so neither makes the screen coloured.
      if (a != 7 && a != 0) return true;
    }
  }
  return false;
}

// Codes are written only where a colour changes, or also at column 1 with color_every_line, and
// not at all on a screen without colours. A first cell "A" with attribute 0x1E becomes "|14|17A".
// width counts cells, so the codes come on top of it.
bool TAnsiBuffer::SaveAsText(const std::string& name, bool overwrite, bool color_every_line,
                             int width) {
  if (!overwrite && FileExist(name)) return true;
  int last_fg = 7, last_bg = 0;
  bool color = HasColors();
  std::string out;
  for (int y = 1; y <= last_line_; ++y) {
    int len = std::min(LineLength(y), width);
    for (int x = 1; x <= len; ++x) {
      uint8_t a = AttrAt(x, y);
      uint8_t c = CharAt(x, y);
      int fg = a & 15;
      int bg = a >> 4;
      // Gaps the cursor jumped over hold 0; they become spaces in the running colours, so a gap
      // causes no colour change.
      if (c < 32) {
        c = ' ';
        fg = last_fg;
        bg = last_bg;
      }
      if (color && (fg != last_fg || (color_every_line && x == 1))) {
        out += "|" + ZeroPad2(fg);
        last_fg = fg;
      }
      if (color && (bg != last_bg || (color_every_line && x == 1))) {
        out += "|" + ZeroPad2(bg + 16);
        last_bg = bg;
      }
      out += static_cast<char>(c);
    }
    out += "\r\n";
  }
  TSharedFile f(name);
  if (!RewriteShared(f, 1, kShareExclusive)) return false;
  size_t wrote = 0;
  bool ok = BlockWriteShared(f, out.data(), out.size(), &wrote) && wrote == out.size();
  // Close comes first in the test so that the file is closed even after a failed write.
  return f.Close() == kIoOk && ok;
}

}  // namespace kelvo
