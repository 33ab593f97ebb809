// Whole files of the BBS tree as bytes, read without a lock and without
// changing anything: what the dump and the check of kelvo-data look at.
#ifndef KELVO_TOOLS_KELVO_DATA_FILE_BYTES_H_
#define KELVO_TOOLS_KELVO_DATA_FILE_BYTES_H_

#include <cstring>
#include <string>
#include <vector>

namespace kelvo::data_tool {

// The whole plain file; false when it cannot be opened or read.
bool ReadPlainFile(const std::string& name, std::string* bytes);

// The whole records of the file (none when it is missing or unreadable).
template <typename Rec>
std::vector<Rec> ReadRecords(const std::string& name) {
  std::string bytes;
  std::vector<Rec> records;
  if (!ReadPlainFile(name, &bytes)) return records;
  records.resize(bytes.size() / sizeof(Rec));
  if (!records.empty()) {
    std::memcpy(static_cast<void*>(records.data()), bytes.data(), records.size() * sizeof(Rec));
  }
  return records;
}

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_FILE_BYTES_H_
