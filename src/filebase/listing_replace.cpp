/*
 * Swaps a packed listing in for the old one under a lock, and finishes swaps that were cut short
 * after their commit. ReplaceListing locks and measures the old files before it hands the scratch
 * files to ReplaceBaseFiles. FinishListingReplacements looks for the commit marker of each base.
 * Both use ListingPath and kListingReplaceSet, so they agree on the marker's name.
 */
#include "filebase/listing_replace.h"

#include <vector>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/file_list.h"
#include "data/record_file.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// ".dir" goes last: until it moves, the old one is locked, so a reader that
// opens ".dir" waits, and once it moves the other two are in place.
const char* const kListingExts[3] = {".dfx", ".des", ".dir"};

std::string ListingPath(const TFileBaseRec& base) { return FileBaseListName(base, ""); }

}  // namespace

const TReplaceSet kListingReplaceSet = {kListingExts, 3, ".lst.commit"};

TListingReplace ReplaceListing(const TFileBaseRec& base, const std::string& scratch,
                               int64_t dir_size, int64_t des_size, int* code) {
  *code = kIoOk;
  TSharedFile old_dir(FileBaseListName(base, ".dir"));
  if (!ResetShared(old_dir, sizeof(TFileListRec), kShareExclusive)) {
    *code = LastFileError;
    // Only a denied open counts as locked; another failure, such as a missing ".dir", gives
    // kUnchanged.
    return LastFileError == kIoAccessDenied ? TListingReplace::kLocked
                                            : TListingReplace::kUnchanged;
  }
  // No file has size -1, so a size that is never filled in counts as a change.
  int64_t size = -1;
  old_dir.Handle->Size(&size);
  if (size != dir_size || FileSizeOf(FileBaseListName(base, ".des")) != des_size) {
    return TListingReplace::kChanged;
  }
  std::vector<TNewBaseFile> files;
  // Follows the order of kListingExts: scratch "tmp/games" gives "tmp/games.dfx", then ".des",
  // then ".dir".
  for (const char* ext : kListingExts) files.push_back({ext, scratch + ext});
  switch (ReplaceBaseFiles(ListingPath(base), files, code, kListingReplaceSet)) {
    case TReplaceOutcome::kReplaced:
      return TListingReplace::kReplaced;
    case TReplaceOutcome::kUnfinished:
      return TListingReplace::kUnfinished;
    case TReplaceOutcome::kUnchanged:
      break;
  }
  return TListingReplace::kUnchanged;
}

void FinishListingReplacements() {
  std::vector<TFileBaseRec> bases;
  if (!ReadAllRecords(FileBasesFileName(), &bases)) return;
  for (const TFileBaseRec& base : bases) {
    const std::string path = ListingPath(base);
    // Without a marker nothing was committed, so the base is passed over.
    if (!FileExist(CommitMarkerName(path, kListingReplaceSet))) continue;
    int rc = FinishBaseReplacement(path, kListingReplaceSet);
    if (rc == kIoOk) {
      WriteLog(1, '+', "Finished the interrupted pack of the listing " + base.FileName.Str());
    } else {
      // A failure is logged and the loop goes on to the other bases.
      WriteLog(1, '!',
               "Cannot finish the interrupted pack of the listing " + base.FileName.Str() +
                   " (error " + IntToStr(rc) + ")");
    }
  }
}

}  // namespace kelvo
