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

// How reading a list file went. A file that exists but cannot be read (a
// lock another program holds past the retries, an I/O error) is an error,
// never an empty list: a process that took it for one would take every
// base for unknown and create it again, or every node for a stranger.
enum class TListRead : uint8_t {
  kRead,     // the file was read (its records visited)
  kMissing,  // there is no such file: it lists nothing
  kFailed,   // it could not be read; LastFileError holds the code
};

// The outcome of a lookup in a list file.
enum class TFound : uint8_t {
  kFound,
  kNone,    // no record matches, or there is no such file
  kFailed,  // the file could not be read; LastFileError holds the code
};

// Reads the records of name from the first through a TFileBuffer (shared
// read and write, retried while locked), calling visit(record, position)
// for each; visit returns false to stop.
template <typename Rec, typename Visit>
TListRead VisitRecords(const std::string& name, int32_t buf_size, Visit visit) {
  std::unique_ptr<TFileBuffer> file;
  if (!OpenBuffered(file, name, buf_size, sizeof(Rec), bmOpen, kShareFull)) {
    return LastFileError == kIoFileNotFound || LastFileError == kIoPathNotFound
               ? TListRead::kMissing
               : TListRead::kFailed;
  }
  Rec rec;
  int64_t position = 0;
  while (file->ReadRecord(&rec)) {
    if (!visit(static_cast<const Rec&>(rec), position++)) break;
  }
  (void)file->Close();  // read only: nothing to write out
  return TListRead::kRead;
}

// VisitRecords; false when the file cannot be opened (missing or not).
template <typename Rec, typename Visit>
bool ForEachRecord(const std::string& name, int32_t buf_size, Visit visit) {
  return VisitRecords<Rec>(name, buf_size, visit) == TListRead::kRead;
}

// The first record of name for which pred holds, copied to *found (when
// given), its 0-based position in *position (when given).
template <typename Rec, typename Pred>
TFound FindRecord(const std::string& name, Pred pred, Rec* found = nullptr,
                  int64_t* position = nullptr) {
  TFound result = TFound::kNone;
  const TListRead read = VisitRecords<Rec>(name, 16384, [&](const Rec& rec, int64_t at) {
    if (!pred(rec)) return true;
    if (found) *found = rec;
    if (position) *position = at;
    result = TFound::kFound;
    return false;
  });
  return read == TListRead::kFailed ? TFound::kFailed : result;
}

// The 0-based position of the first record of name for which pred holds,
// copied to *found (when given); -1 when none does or the file cannot be
// opened.
template <typename Rec, typename Pred>
int64_t FindFirstRecord(const std::string& name, Pred pred, Rec* found = nullptr) {
  int64_t at = -1;
  return FindRecord<Rec>(name, pred, found, &at) == TFound::kFound ? at : -1;
}

// Every whole record of name into *records, and how the reading went.
template <typename Rec>
TListRead ReadRecordList(const std::string& name, std::vector<Rec>* records) {
  records->clear();
  return VisitRecords<Rec>(name, 16384, [&](const Rec& rec, int64_t) {
    records->push_back(rec);
    return true;
  });
}

// Every whole record of name; false (and nothing) when it cannot be opened.
template <typename Rec>
bool ReadAllRecords(const std::string& name, std::vector<Rec>* records) {
  return ReadRecordList(name, records) == TListRead::kRead;
}

// Every whole record of name (none for a missing file); false when the
// file exists but cannot be read.
template <typename Rec>
bool ReadListRecords(const std::string& name, std::vector<Rec>* records) {
  return ReadRecordList(name, records) != TListRead::kFailed;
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
