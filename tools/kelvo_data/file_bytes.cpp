/*
 * Loads a regular file into a string with a single read, and leaves the string empty on every
 * failure.
 */
#include "file_bytes.h"

#include <memory>

#include "platform/env.h"

namespace kelvo::data_tool {

bool ReadPlainFile(const std::string& name, std::string* bytes) {
  bytes->clear();
  OpenOptions options;
  options.access = Access::kRead;
  std::unique_ptr<File> file;
  int64_t size = 0;
  FileInfo info;
  if (CurrentEnv()->GetFileInfo(name, &info) != kIoOk || !info.is_regular ||
      CurrentEnv()->OpenFile(name, options, &file) != kIoOk || file->Size(&size) != kIoOk) {
    return false;
  }
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // An empty file succeeds without a read; a read that returns fewer bytes than Size reported is a
  // failure.
  bool ok = size == 0 ||
            (file->Read(bytes->data(), bytes->size(), &got) == kIoOk && got == bytes->size());
  file->Close();
  if (!ok) bytes->clear();
  return ok;
}

}  // namespace kelvo::data_tool
