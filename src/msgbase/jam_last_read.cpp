// TJamBase: the users' last-read records in ".jlr", open only for the time
// of one look-up or change.
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "msgbase/jam_base.h"
#include "common/jam_crc.h"

namespace kelvo {
namespace {

// Finds and changes one user's record by scanning the file from its start, a block at a time.
// ReadLastRead and StoreLastRead both go through OpenLastRead and FindLastRead and close the file
// themselves. FindLastRead answers with the record's index, which times 16 is its offset, or with
// -1 for no record and -2 for a failed read.
constexpr size_t kBlockRecords = 256;

}  // namespace

bool TJamBase::OpenLastRead(TJamFile& f, bool create) {
  f.SetName(FindFileCaseless(BasePathStr + ".jlr"));
  if (ResetShared(f.Shared(), sizeof(TJamLastReadRec), kShareFull)) return true;
  // Only a missing file is created: one that another program holds must
  // not be emptied.
  if (!create || LastFileError != kIoFileNotFound) return Fail(LastFileError);
  if (RewriteShared(f.Shared(), sizeof(TJamLastReadRec), kShareFull)) return true;
  return Fail(LastFileError);
}

int64_t TJamBase::FindLastRead(TJamFile& f, uint32_t user, TJamLastReadRec* rec) {
  std::vector<TJamLastReadRec> block(kBlockRecords);
  for (int64_t first = 0;; first += kBlockRecords) {
    size_t got = 0;
    int rc = f.ReadAt(first * 16, block.data(), kBlockRecords * 16, &got);
    if (rc != kIoOk) {
      LastError = rc;
      return -2;
    }
    size_t count = got / 16;
    int64_t found = -1;
    // The loop runs on after a match, so the last of a user's records in this block wins.
    for (size_t i = 0; i < count; ++i) {
      if (block[i].UserId == user) {
        found = first + static_cast<int64_t>(i);
        *rec = block[i];
      }
    }
    if (found >= 0) return found;
    // A block that is not full means the end of the file.
    if (count < kBlockRecords) return -1;
  }
}

uint32_t TJamBase::ReadLastRead(uint32_t user) {
  TJamFile f;
  if (!OpenLastRead(f, false)) return 0;
  TJamLastReadRec rec{};
  uint32_t n = FindLastRead(f, user, &rec) >= 0 ? rec.HighReadMsg : 0;
  f.Close();
  return n;
}

TResult TJamBase::StoreLastRead(uint32_t user, std::string_view name, uint32_t n) {
  constexpr std::string_view kWhat = "write the last-read records of message base";
  TJamFile f;
  if (!OpenLastRead(f, true)) return Outcome(false, kWhat);
  TJamLastReadRec rec{};
  int64_t at = FindLastRead(f, user, &rec);
  // A failed search must not pass for a missing user, or a second record would be added.
  int rc = at == -2 ? LastError : kIoOk;
  if (at >= 0) {
    rec.LastReadMsg = n;
    rec.HighReadMsg = n;
  } else if (rc == kIoOk) {
    int64_t size = 0;
    rc = f.Size(&size);
    // Rounded down to whole records: 40 bytes give index 2, so the new record goes to offset 32,
    // over the incomplete one.
    at = size / 16;
    rec = TJamLastReadRec{JamCrc(LowerCase(name)), user, n, n};
  }
  if (rc == kIoOk) rc = WriteAt(f, at * 16, &rec, sizeof rec);
  int close_rc = f.Close();
  if (rc == kIoOk) rc = close_rc;
  LastError = rc;
  return TResult::Of(rc, kWhat, BasePathStr);
}

}  // namespace kelvo
