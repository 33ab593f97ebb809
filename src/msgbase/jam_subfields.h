// The two directions between FTN kludge lines and JAM subfields: which kind
// and text a kludge line is stored as, and which kludge line a stored
// subfield is shown as again; and a walk over a block of subfields that
// stays inside the bytes it was given whatever their lengths claim.
#ifndef KELVO_MSGBASE_JAM_SUBFIELDS_H_
#define KELVO_MSGBASE_JAM_SUBFIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

struct TJamKludgeField {
  uint16_t Kind = 0;
  std::string Text;
};

// The subfield a kludge line (with or without its leading byte 01) becomes.
TJamKludgeField KludgeToSubfield(std::string_view line);

// How many bytes of a subfield of this kind reading takes.
size_t SubfieldReadLimit(uint16_t kind);
// True for the kinds that are shown as kludge lines rather than as names,
// subject or addresses.
bool IsKludgeSubfield(uint16_t kind);
// The kludge line (byte 01, prefix, text; no line end) of a kludge kind.
std::string SubfieldKludgeLine(uint16_t kind, std::string_view text);

// Calls visit(kind, data, size) for each subfield of block that begins
// within limit bytes (limit being the smaller of what the header declares,
// what was read and the 4000-byte maximum; the caller passes it). A data
// length reaching past limit gives only the bytes up to it. Offsets are
// 64-bit, so no length wraps around.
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
