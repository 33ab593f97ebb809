// The two directions between FTN kludge lines and JAM subfields: which kind
// and text a kludge line is stored as, and which kludge line a stored
// subfield is shown as again; and a walk over a block of subfields that
// stays inside the bytes it was given whatever their lengths claim.
//
// A kludge goes in as the subfield of its kind only in the form that kind
// is shown in again (its word, the separator, then the text as it stands),
// and any other line as a plain kludge subfield holding the whole line, so
// that every line comes back byte for byte, of any length.
#ifndef KELVO_MSGBASE_JAM_SUBFIELDS_H_
#define KELVO_MSGBASE_JAM_SUBFIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

struct TJamKludgeField {
  uint16_t Kind = 0;
  std::string_view Text;  // a part of the line given
};

// The subfield a kludge line (with or without its leading byte 01) becomes.
TJamKludgeField KludgeToSubfield(std::string_view line);

// What comes before the text of a kludge kind's line after the byte 01
// ("MSGID: ", "Via " ...; nothing for a plain kludge).
std::string_view SubfieldKludgePrefix(uint16_t kind);
// Appends the kludge line (byte 01, prefix, text; no line end) of a kludge
// kind to out.
void AppendSubfieldKludgeLine(uint16_t kind, std::string_view text, std::string* out);

// Calls visit(kind, data, size) for each subfield of block that begins
// within limit bytes (limit being the smaller of what the header declares
// and what was read; the caller passes it). A data length reaching past
// limit gives only the bytes up to it. Offsets are 64-bit, so no length
// wraps around.
template <typename Visit>
void WalkSubfields(const uint8_t* block, uint64_t limit, Visit&& visit) {
  constexpr uint64_t kHead = 8;
  uint64_t pos = 0;
  while (pos + kHead <= limit) {
    uint16_t kind = static_cast<uint16_t>(block[pos] | (block[pos + 1] << 8));
    uint64_t len = static_cast<uint64_t>(block[pos + 4]) |
                   (static_cast<uint64_t>(block[pos + 5]) << 8) |
                   (static_cast<uint64_t>(block[pos + 6]) << 16) |
                   (static_cast<uint64_t>(block[pos + 7]) << 24);
    uint64_t start = pos + kHead;
    uint64_t avail = limit - start;
    uint64_t take = len < avail ? len : avail;
    visit(kind, block + start, static_cast<size_t>(take));
    pos = start + len;
  }
}

}  // namespace kelvo

#endif  // KELVO_MSGBASE_JAM_SUBFIELDS_H_
