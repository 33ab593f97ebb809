// Listing a file that arrived (or was hatched) through a file echo: its
// description lines go to the base's ".des", its entry to ".dir" and its
// name checksum to ".dfx", with the toss's log lines when a listing file
// cannot be opened.
#ifndef KELVO_FILEBASE_TIC_LISTING_H_
#define KELVO_FILEBASE_TIC_LISTING_H_

#include <cstdint>
#include <string>

#include "data/file_base.h"
#include "filebase/desc_lines.h"

namespace kelvo {

// Lists file_name (in base.Path) with size, uploader and desc; the entry is
// dated now. False (logged) when the ".des" or ".dir" file could not be
// opened or written.
[[nodiscard]] bool ListTicFile(const TFileBaseRec& base, const std::string& file_name, int32_t size,
                 const std::string& uploader, const TDescLines& desc);

// The name a file echo's file is copied to in its base's directory before
// it is renamed to listed_name: hidden, and never listed by MassUpload.
// One that a kill or a stop during the copy leaves is removed by the next
// FileToss, which the toss journal tells of it.
std::string TossScratchName(const std::string& listed_name);
bool IsTossScratchName(const std::string& name);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_LISTING_H_
