/*
 * Serves lines out of a block buffer: ReadLine takes the bytes from pos_ up to len_ and calls Fill
 * when they run out. A failed read ends the text just as the end of the file does. Both opens
 * reset the position and eof_, but ctrl_z_ends_ stays set for the next file.
 */
#include "common/text_reader.h"

namespace kelvo {

TTextReader::TTextReader(size_t buf_size) : buf_(buf_size ? buf_size : 1) {}

TTextReader::~TTextReader() { Close(); }

bool TTextReader::Open(const std::string& name, uint8_t share) {
  Close();
  file_.Name = name;
  pos_ = len_ = 0;
  eof_ = false;
  return ResetShared(file_, 1, share);
}

bool TTextReader::OpenNoFollow(const std::string& name) {
  Close();
  file_.Name = name;
  pos_ = len_ = 0;
  eof_ = false;
  OpenOptions options = ShareOptions(kShareReadOnly);
  options.no_follow = true;
  LastFileError = ReportedCode(CurrentEnv()->OpenFile(name, options, &file_.Handle));
  if (LastFileError != kIoOk) file_.Handle.reset();
  return file_.IsOpen();
}

void TTextReader::Close() {
  if (file_.IsOpen()) file_.Close();
}

bool TTextReader::Fill() {
  if (eof_ || !file_.IsOpen()) return false;
  size_t got = 0;
  if (!BlockReadShared(file_, buf_.data(), buf_.size(), &got) || got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = got;
  return true;
}

bool TTextReader::ReadLine(std::string* line, size_t max_len) {
  line->clear();
  if (pos_ >= len_ && !Fill()) return false;
  bool begun = false;  // a character of the line was read (it may be cut off)
  for (;;) {
    // Text that stops without a line end still counts as a line.
    if (pos_ >= len_ && !Fill()) return true;
    char c = buf_[pos_++];
    // "ab" before the Ctrl-Z is returned as a line; right after a line end there is no further
    // line.
    if (c == '\x1a' && ctrl_z_ends_) {
      eof_ = true;
      pos_ = len_;
      return begun;
    }
    if (c == '\n') return true;
    if (c == '\r') {
      // The CR may be the last byte of its block, with the LF first in the next.
      if (pos_ >= len_ && !Fill()) return true;
      if (buf_[pos_] == '\n') ++pos_;
      return true;
    }
    begun = true;
    if (line->size() < max_len) *line += c;
  }
}

}  // namespace kelvo
