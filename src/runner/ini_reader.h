// TIniReader reads settings from the INI file. It keeps no table of the
// file: every normal read scans the file from its top. In sequential mode
// repeated reads of one key walk the several lines that carry it.
#ifndef KELVO_RUNNER_INI_READER_H_
#define KELVO_RUNNER_INI_READER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace kelvo {

class TIniReader {
 public:
  explicit TIniReader(const std::string& file_name);
  TIniReader(const TIniReader&) = delete;
  TIniReader& operator=(const TIniReader&) = delete;
  ~TIniReader();

  bool Opened() const { return IsOpened; }
  const std::string& FileName() const { return Name; }

  void SetSequential(bool on);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def);
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  int32_t ReadIntegerRange(const std::string& section, const std::string& key,
                           int32_t def, int32_t min, int32_t max);
  bool ReadBoolean(const std::string& section, const std::string& key, bool def);
  // A value that names a file or directory, as the disk spells it
  // (FindFileCaseless); an empty value stays empty.
  std::string ReadFileName(const std::string& section, const std::string& key,
                           const std::string& def);

 private:
  static constexpr size_t kBufSize = 8192;

  // The next line, at most 255 characters (the rest of a longer one is
  // skipped); false at the end of the file or on a read error.
  bool ReadLine(std::string* line);
  // The next byte of the file; false at its end.
  bool NextByte(char* c);
  bool PeekByte(char* c);
  void Rewind();

  std::string Name;
  std::unique_ptr<File> Text;
  char Buf[kBufSize];
  size_t BufPos = 0;
  size_t BufLen = 0;
  bool AtEnd = false;
  bool IsOpened = false;
  bool Sequential = false;
  std::string LastSection;
};

}  // namespace kelvo

#endif  // KELVO_RUNNER_INI_READER_H_
