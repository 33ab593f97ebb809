// A JAM base checked from its raw bytes, as a reader that shares no code
// with TJamBase would take it: the header info, every index entry and the
// header and text it points at, the active count against the index, whole
// last-read records, and reply links that stay inside the base and never
// name the message itself.
#ifndef KELVO_TESTS_SUPPORT_JAM_CHECK_H_
#define KELVO_TESTS_SUPPORT_JAM_CHECK_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "support/test_env.h"

namespace kelvo::test {

namespace jam_check {

inline uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace jam_check

// "" when the base at path (without extension) is whole, else what is
// wrong with it, first fault first.
inline std::string JamBaseFaults(const std::string& path) {
  using jam_check::U32;
  const std::string jhr = ReadFileBytes(path + ".jhr");
  const std::string jdt = ReadFileBytes(path + ".jdt");
  const std::string jdx = ReadFileBytes(path + ".jdx");
  const std::string jlr = ReadFileBytes(path + ".jlr");
  if (jhr.size() < 1024 || std::memcmp(jhr.data(), "JAM\0", 4) != 0) return "no header info";
  if (jdx.size() % 8 != 0) return "index of " + std::to_string(jdx.size()) + " bytes";
  if (jlr.size() % 16 != 0) return "last-read file of " + std::to_string(jlr.size()) + " bytes";
  const uint32_t first = U32(jhr, 20);
  const uint32_t entries = static_cast<uint32_t>(jdx.size() / 8);
  const uint32_t high = first + entries - 1;
  uint32_t live = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = U32(jdx, i * 8 + 4);
    if (static_cast<int32_t>(offset) < 0) continue;  // deleted
    const std::string msg = "message " + std::to_string(first + i) + ": ";
    if (offset < 1024 || offset + 76ull > jhr.size()) return msg + "header outside .jhr";
    if (std::memcmp(jhr.data() + offset, "JAM\0", 4) != 0) return msg + "no header signature";
    if (U32(jhr, offset + 48) != first + i) return msg + "header of another number";
    if (U32(jhr, offset + 52) & 0x80000000u) return msg + "header deleted, index entry not";
    if (offset + 76ull + U32(jhr, offset + 8) > jhr.size()) return msg + "subfields outside .jhr";
    if (uint64_t{U32(jhr, offset + 60)} + U32(jhr, offset + 64) > jdt.size()) {
      return msg + "text outside .jdt";
    }
    for (size_t field : {24, 28, 32}) {
      const uint32_t link = U32(jhr, offset + field);
      if (link == first + i) return msg + "links to itself";
      if (link != 0 && (link < first || link > high)) return msg + "links outside the base";
    }
    ++live;
  }
  if (U32(jhr, 12) != live) {
    return "header info counts " + std::to_string(U32(jhr, 12)) + " active, the index " +
           std::to_string(live);
  }
  return "";
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_JAM_CHECK_H_
