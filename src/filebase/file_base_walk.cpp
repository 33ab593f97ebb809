/*
 * Reads the file base records one by one through a buffer and hands each to the visitor, telling a
 * missing file from one that cannot be opened.
 */
#include "filebase/file_base_walk.h"

#include <memory>

#include "common/file_buffer.h"
#include "common/strings.h"
#include "runner/status.h"

namespace kelvo {

TListRead ForEachFileBase(int32_t buf_size, TBaseDisplay display,
                          const std::function<void(const TFileBaseRec&)>& visit) {
  std::unique_ptr<TFileBuffer> bases;
  if (!OpenBuffered(bases, FileBasesFileName(), buf_size, sizeof(TFileBaseRec), bmOpen,
                    kShareFull)) {
    if (LastFileError == kIoFileNotFound || LastFileError == kIoPathNotFound) {
      return TListRead::kMissing;
    }
    WriteLog(1, '!', "Cannot read " + FileBasesFileName() + " (error " + IntToStr(LastFileError) +
                         ")");
    return TListRead::kFailed;
  }
  const int64_t size = bases->Size();
  TFileBaseRec base;
  while (bases->ReadRecord(&base)) {
    if (display == TBaseDisplay::kShown) {
      // Shown before the visit, so the status names the base while the visitor works on it.
      ProcessResult(base.Name.Str(), false);
      if (size > 0) ProcessProgress(bases->Position(), size);
    }
    // The same record is refilled for the next base: a visitor must copy what it wants to keep.
    visit(base);
  }
  (void)bases->Close();  // read only: nothing to write out
  return TListRead::kRead;
}

}  // namespace kelvo
