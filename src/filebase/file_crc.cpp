/*
 * Runs a file through the JAM CRC in 64 KB blocks, carrying the value from block to block, and
 * complements the result.
 */
#include "filebase/file_crc.h"

#include <vector>

#include "common/file_access.h"
#include "common/jam_crc.h"

namespace kelvo {

bool FileCrc32(const std::string& name, uint32_t* crc) {
  TSharedFile f(name);
  if (!ResetShared(f, 1, kShareReadOnly)) return false;
  std::vector<uint8_t> buf(65536);
  uint32_t c = 0xFFFFFFFFu;
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!BlockReadShared(f, buf.data(), buf.size(), &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    c = JamCrcUpdate(c, buf.data(), got);
  }
  f.Close();
  *crc = ~c;
  // After a read error crc holds a partial value.
  return ok;
}

}  // namespace kelvo
