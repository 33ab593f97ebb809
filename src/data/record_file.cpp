/*
 * Appending opens or creates the file, rounds its byte size down to a record boundary and writes
 * the record there at one stroke.
 */
#include "data/record_file.h"

#include <set>

#include "common/paths.h"

namespace kelvo {

bool OpenOrCreateShared(TSharedFile& file, int32_t rec_size) {
  if (ResetShared(file, rec_size, kShareFull)) return true;
  if (FileExist(file.Name)) return false;
  return RewriteShared(file, rec_size, kShareFull);
}

bool WriteBytesAt(TSharedFile& file, int64_t offset, const void* data, size_t size) {
  if (!file.IsOpen() || file.Handle->Seek(offset) != kIoOk) return false;
  size_t wrote = 0;
  return file.Handle->Write(data, size, &wrote) == kIoOk && wrote == size;
}

bool AppendRecord(const std::string& name, const void* rec, int32_t size, int64_t* position) {
  TSharedFile file(name);
  if (!OpenOrCreateShared(file, size)) return false;
  int64_t bytes = 0;
  bool ok = file.Handle->Size(&bytes) == kIoOk;
  // Set even when the append then fails, so the position counts only together with a true result.
  if (position) *position = bytes / size;
  // With 640-byte records and 1300 bytes in the file, 1300 / 640 gives 2 and the write starts at
  // byte 1280.
  ok = ok && WriteBytesAt(file, bytes / size * size, rec, static_cast<size_t>(size));
  return file.Close() == kIoOk && ok;
}

int32_t LowestUnusedIndex(const std::vector<int32_t>& indexes) {
  std::set<int32_t> used(indexes.begin(), indexes.end());
  auto candidate = static_cast<int32_t>(indexes.size());
  while (used.count(candidate)) ++candidate;
  return candidate;
}

}  // namespace kelvo
