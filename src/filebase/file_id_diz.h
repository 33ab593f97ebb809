// FILE_ID.DIZ descriptions: the member is taken out of an archive with the
// configured archiver, rendered as a BBS terminal shows it, and turned into
// description lines of plain text with pipe colour codes.
#ifndef KELVO_FILEBASE_FILE_ID_DIZ_H_
#define KELVO_FILEBASE_FILE_ID_DIZ_H_

#include <string>

#include "filebase/desc_lines.h"

namespace kelvo {

// Fills lines from the FILE_ID.DIZ of the file at path, extracting it into
// scratch_dir (which ends in "/"). False, with lines untouched, when there
// is no usable DIZ. The number of lines is the system configuration's DIZ
// line limit, at most 100; a limit of 0 means no DIZ at all.
bool GetFileIdDiz(const std::string& path, TDescLines& lines, const std::string& scratch_dir);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILE_ID_DIZ_H_
