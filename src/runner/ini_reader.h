// TIniReader reads settings from the INI file. It keeps no table of the
// file: every normal read scans the file from its top. In sequential mode
// repeated reads of one key walk the several lines that carry it.
#ifndef KELVO_RUNNER_INI_READER_H_
#define KELVO_RUNNER_INI_READER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "common/file_buffer.h"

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

 private:
  bool ReadLine(std::string* line);
  void Rewind();

  std::string Name;
  std::unique_ptr<TFileBuffer> Text;
  bool IsOpened = false;
  bool Sequential = false;
  std::string LastSection;
};

}  // namespace kelvo

#endif  // KELVO_RUNNER_INI_READER_H_
