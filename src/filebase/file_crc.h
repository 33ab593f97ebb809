// The CRC-32 of a whole file as ZIP and TIC files give it: the complement of
// the JAM CRC of its bytes.
#ifndef KELVO_FILEBASE_FILE_CRC_H_
#define KELVO_FILEBASE_FILE_CRC_H_

#include <cstdint>
#include <string>

namespace kelvo {

// False when the file cannot be opened or read to its end.
bool FileCrc32(const std::string& name, uint32_t* crc);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILE_CRC_H_
