// Placeholder until the FILE_ID.DIZ reader brings the text extraction:
// nothing is extracted, so a text file simply has no description yet.
#include "filebase/text_diz.h"

namespace kelvo {

bool ExtractTextDiz(const std::string& source, const std::string& target_dir) { return false; }

}  // namespace kelvo
