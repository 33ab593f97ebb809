#include "filebase/tic_listing.h"

#include <cstring>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/strings.h"
#include "data/file_list.h"
#include "data/record_file.h"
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
  entry.DescLines = static_cast<uint8_t>(desc.Count());
  if (!AppendDescLines(FileBaseListName(base, ".des"), desc.Lines, &entry.DescPtr)) {
    WriteLog(1, '!', "    Unable to open desc file " + IntToStr(LastFileError));
    return false;
  }
  // The ".dfx" is there before the entry: see MakeDfx.
  MakeDfx(base);
  int64_t position = 0;
  if (!AppendRecord(FileBaseListName(base, ".dir"), &entry, sizeof entry, &position)) {
    WriteLog(1, '!', "    Unable to open list file " + IntToStr(LastFileError));
    return false;
  }
  WriteDfxEntry(base, position, entry.FileName.Str());
  return true;
}

}  // namespace kelvo
