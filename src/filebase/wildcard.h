// WildcardMatch: the file-name mask test of the file echo's REPLACES line and
// of the mass upload. "*" stands for a whole name part ("*" alone or "*."
// followed by a mask of what follows the first dot), "?" for one character,
// or for all that is left when it ends the mask.
#ifndef KELVO_FILEBASE_WILDCARD_H_
#define KELVO_FILEBASE_WILDCARD_H_

#include <string_view>

namespace kelvo {

bool WildcardMatch(std::string_view mask, std::string_view name, bool ignore_case);

// True for a mask made of wildcards and dots only ("*", "*.*", "?"): it names
// no file in particular, and replacing by it would empty a base.
bool IsCatchAllMask(std::string_view mask);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_WILDCARD_H_
