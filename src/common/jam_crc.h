// JamCrc: the CRC-32 of JAM message bases (reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, no final inversion), so the bitwise complement
// of the usual CRC-32 of the same bytes. The CRC of no bytes is 0xFFFFFFFF.
// JamCrcUpdate carries a running value over several pieces.
#ifndef KELVO_COMMON_JAM_CRC_H_
#define KELVO_COMMON_JAM_CRC_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvo {

uint32_t JamCrcUpdate(uint32_t crc, const void* data, size_t size);
inline uint32_t JamCrcUpdate(uint32_t crc, std::string_view bytes) {
  return JamCrcUpdate(crc, bytes.data(), bytes.size());
}
inline uint32_t JamCrc(std::string_view bytes) {
  return JamCrcUpdate(0xFFFFFFFFu, bytes);
}

}  // namespace kelvo

#endif  // KELVO_COMMON_JAM_CRC_H_
