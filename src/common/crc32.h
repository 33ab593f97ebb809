// CRC-32 with the reflected polynomial 0xEDB88320. Crc32Update neither
// inverts at the start nor at the end: callers choose the convention (JAM
// starts at all ones and stops there; ZIP and TIC files also invert the
// result, which FileCrc32 does).
#ifndef KELVO_COMMON_CRC32_H_
#define KELVO_COMMON_CRC32_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo {

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
// The CRC-32 of a whole file as ZIP computes it; false when it cannot be read.
bool FileCrc32(const std::string& name, uint32_t* crc);

}  // namespace kelvo

#endif  // KELVO_COMMON_CRC32_H_
