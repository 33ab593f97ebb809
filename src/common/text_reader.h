// TTextReader reads a text file line by line, as the BBS's text files are
// read: a line ends at CR LF, LF or a lone CR, and a line longer than the
// limit keeps its first characters (the rest of that line is skipped).
#ifndef KELVO_COMMON_TEXT_READER_H_
#define KELVO_COMMON_TEXT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_access.h"

namespace kelvo {

class TTextReader {
 public:
  explicit TTextReader(size_t buf_size = 8192);
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;
  ~TTextReader();

  // Opens through ResetShared (retried while locked); false when the file
  // cannot be opened.
  bool Open(const std::string& name, uint8_t share = kShareFull);
  // Opens for reading without following a symbolic link as the last part
  // of name: what an archiver unpacked may be a link to any file.
  bool OpenNoFollow(const std::string& name);
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string* line, size_t max_len = 255);
  // From now on a Ctrl-Z (byte 26) ends the text, as the DOS end-of-file
  // mark that many FTN text files (TIC files, nodelists) carry: nothing
  // from it on is read.
  void EndAtCtrlZ() { ctrl_z_ends_ = true; }
  void Close();

 private:
  bool Fill();

  TSharedFile file_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  bool ctrl_z_ends_ = false;
};

}  // namespace kelvo

#endif  // KELVO_COMMON_TEXT_READER_H_
