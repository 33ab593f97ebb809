// The built-in "archiver" of archive.dat's "@TEXTDIZ" template: takes the
// FILE_ID.DIZ block out of a plain text file and writes it as
// "file_id.diz" into a target directory, where the description reader
// looks for it as it does after a real archiver ran.
#ifndef KELVO_DATA_TEXT_DIZ_H_
#define KELVO_DATA_TEXT_DIZ_H_

#include <string>

namespace kelvo {

// True when a "file_id.diz" was written into target_dir.
[[nodiscard]] bool ExtractTextDiz(const std::string& source, const std::string& target_dir);

}  // namespace kelvo

#endif  // KELVO_DATA_TEXT_DIZ_H_
