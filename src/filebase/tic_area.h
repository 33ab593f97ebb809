// Automatic creation of a file base for a file echo that a TIC names and no
// base carries yet. The area tag comes from a remote node, so a tag that
// could reach outside the file tree (".", "..", separators, ":", control
// characters) or that does not fit the record is refused.
#ifndef KELVO_FILEBASE_TIC_AREA_H_
#define KELVO_FILEBASE_TIC_AREA_H_

#include "data/file_base.h"
#include "filebase/tic_file.h"

namespace kelvo {

enum class TAreaCreation { kCreated, kSkipped, kRefused, kFailed };

// A tag a base may be created for: not empty, ".", "..", no "/", "\", ":"
// or character below 32, and short enough for EchoTag.
bool IsSafeAreaTag(const std::string& tag);

// Creates the base for info.Area (aka: the system address TO named, 1..30)
// into base. kSkipped (logged) when its listing files exist already: the
// pair then waits in the inbound. kRefused when the tag is not safe or the
// base's names would not fit its record. kFailed (logged) when "fbases.dat"
// could not be read or written: a base chosen without reading it could
// reuse an Index or a name, so nothing is created then.
TAreaCreation CreateTicArea(const TTicInfo& info, int aka, TFileBaseRec& base);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_AREA_H_
