// JamCrc: the CRC-32 of the IEEE 802.3 / zlib polynomial (reflected,
// 0xEDB88320) with initial value 0xFFFFFFFF and no final inversion, as JAM
// message bases store it and as packet dupe keys use it. It is therefore the
// bitwise complement of the usual CRC-32 of the same bytes; the JamCrc of
// an empty string is 0xFFFFFFFF.
#ifndef KELVO_COMMON_JAM_CRC_H_
#define KELVO_COMMON_JAM_CRC_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvo {

constexpr uint32_t kJamCrcInit = 0xFFFFFFFFu;

// The table step over bytes, continuing from crc (kJamCrcInit to start).
uint32_t JamCrcUpdate(uint32_t crc, const void* data, size_t size);
inline uint32_t JamCrcUpdate(uint32_t crc, std::string_view s) {
  return JamCrcUpdate(crc, s.data(), s.size());
}
inline uint32_t JamCrc(std::string_view s) { return JamCrcUpdate(kJamCrcInit, s); }

}  // namespace kelvo

#endif  // KELVO_COMMON_JAM_CRC_H_
