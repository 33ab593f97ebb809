// Code page 437, the character set of the BBS's screens and texts (box
// drawing, shades, blocks), as UTF-8 for a terminal of today.
#ifndef KELVO_COMMON_CP437_H_
#define KELVO_COMMON_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// The UTF-8 text of one byte; every byte has a visible glyph (0 a blank).
const char* Cp437ToUtf8(uint8_t c);
std::string Cp437ToUtf8(std::string_view text);

}  // namespace kelvo

#endif  // KELVO_COMMON_CP437_H_
