// Walking "fbases.dat" in file order for the file base processes, showing
// each base on the status line and the walk in the process's progress bar.
#ifndef KELVO_FILEBASE_FILE_BASE_WALK_H_
#define KELVO_FILEBASE_FILE_BASE_WALK_H_

#include <cstdint>
#include <functional>

#include "data/file_base.h"

namespace kelvo {

enum class TBaseDisplay : uint8_t {
  kQuiet,  // nothing shown; the visitor shows what it likes
  kShown,  // the base's Name as the result text and the progress bar updated
};

// Calls visit for every whole record of "fbases.dat" (read through a
// buffer of buf_size bytes, shared). kMissing when there is no such file;
// kFailed (logged) when it exists but cannot be read.
TListRead ForEachFileBase(int32_t buf_size, TBaseDisplay display,
                          const std::function<void(const TFileBaseRec&)>& visit);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILE_BASE_WALK_H_
