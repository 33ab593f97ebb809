// Whole-record access to the BBS's list files (mbases.dat, fbases.dat,
// echonode.dat, archive.dat, users.dat, link files): files of fixed-size
// records with no header, which the BBS reads and writes at the same time.
// A partial record at the end of a file is never read.
#ifndef KELVO_DATA_RECORD_FILE_H_
#define KELVO_DATA_RECORD_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/file_buffer.h"

namespace kelvo {

// Reads the records of name from the first through a TFileBuffer (shared
// read and write, retried while locked), calling visit(record, position)
// for each; visit returns false to stop. False when the file cannot be
// opened.
template <typename Rec, typename Visit>
bool ForEachRecord(const std::string& name, int32_t buf_size, Visit visit) {
  std::unique_ptr<TFileBuffer> file;
  if (!OpenBuffered(file, name, buf_size, sizeof(Rec), bmOpen, kShareFull)) return false;
  Rec rec;
  int64_t position = 0;
  while (file->ReadRecord(&rec)) {
    if (!visit(static_cast<const Rec&>(rec), position++)) break;
  }
  (void)file->Close();  // read only: nothing to write out
  return true;
}

// The 0-based position of the first record of name for which pred holds,
// copied to *found (when given); -1 when none does or the file cannot be
// opened.
template <typename Rec, typename Pred>
int64_t FindFirstRecord(const std::string& name, Pred pred, Rec* found = nullptr) {
  int64_t at = -1;
  ForEachRecord<Rec>(name, 16384, [&](const Rec& rec, int64_t position) {
    if (!pred(rec)) return true;
    if (found) *found = rec;
    at = position;
    return false;
  });
  return at;
}

// Every whole record of name; false (and nothing) when it cannot be opened.
template <typename Rec>
bool ReadAllRecords(const std::string& name, std::vector<Rec>* records) {
  records->clear();
  return ForEachRecord<Rec>(name, 16384, [&](const Rec& rec, int64_t) {
    records->push_back(rec);
    return true;
  });
}

// Opens name for reading and writing with full sharing, creating it only
// when it does not exist (a file that is merely locked is never emptied).
[[nodiscard]] bool OpenOrCreateShared(TSharedFile& file, int32_t rec_size);
// Writes size bytes at byte offset of an open file; true when all went.
[[nodiscard]] bool WriteBytesAt(TSharedFile& file, int64_t offset, const void* data, size_t size);
// Appends one record after the last whole record of name (a partial record
// at the end is overwritten), creating the file when it does not exist.
// True only when the whole record was written and the file closed cleanly;
// *position (when given) is the new record's 0-based position.
[[nodiscard]] bool AppendRecord(const std::string& name, const void* rec, int32_t size,
                  int64_t* position = nullptr);

// The Index for a new record of a list: the lowest number, not below the
// number of records, that none of them uses.
int32_t LowestUnusedIndex(const std::vector<int32_t>& indexes);

}  // namespace kelvo

#endif  // KELVO_DATA_RECORD_FILE_H_
