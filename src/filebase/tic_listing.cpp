/*
 * Adds a tossed file to its base and names the scratch copy used before that. ListTicFile fills
 * one record and leaves the writing to AddFileToBase, whose reported step selects the log line on
 * failure.
 */
#include "filebase/tic_listing.h"

#include <cstring>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/strings.h"
#include "data/file_list.h"
#include "runner/status.h"

namespace kelvo {

bool ListTicFile(const TFileBaseRec& base, const std::string& file_name, int32_t size,
                 const std::string& uploader, const TDescLines& desc) {
  TFileListRec entry;
  std::memset(&entry, 0, sizeof entry);
  entry.FileName = file_name;
  entry.Size = size;
  entry.DateTime = CurrentPackedTime();
  entry.Uploader = uploader;
  // Stands as the reported step if AddFileToBase fails without setting one.
  TListingStep failed = TListingStep::kDir;
  const TResult added = AddFileToBase(base, entry, desc.Lines, &failed);
  if (added) return true;
  switch (failed) {
    case TListingStep::kDes:
      WriteLog(1, '!', "    Unable to open desc file " + IntToStr(added.Code()));
      break;
    case TListingStep::kDir:
      WriteLog(1, '!', "    Unable to open list file " + IntToStr(added.Code()));
      break;
    case TListingStep::kDfx:
      WriteLog(1, '!', "    Unable to write the checksum file " + IntToStr(added.Code()));
      break;
  }
  return false;
}

namespace {
constexpr const char* kScratchExt = ".tmp";
}  // namespace

std::string TossScratchName(const std::string& listed_name) {
  // "maps.zip" becomes ".maps.zip.tmp".
  return "." + listed_name + kScratchExt;
}

bool IsTossScratchName(const std::string& name) {
  const std::string ext = kScratchExt;
  // At least one character must stand between the dot and the extension: "..tmp" has 5 characters,
  // not more than 4 + 1, and is no scratch name.
  return name.size() > ext.size() + 1 && name[0] == '.' && name.ends_with(ext);
}

}  // namespace kelvo
