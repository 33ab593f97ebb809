/*
 * Computes a table-driven CRC-32, one byte per step, over memory or a file read in 64 KiB blocks.
 */
#include "common/crc32.h"

#include <array>
#include <vector>

#include "common/file_access.h"

namespace kelvo {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // A 1 bit shifted out folds in the polynomial; for i = 128 only the eighth shift does, giving
    // 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// An empty file gives 0. A failed open leaves *crc alone; a failed read still sets it, from the
// blocks before.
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
    c = Crc32Update(c, buf.data(), got);
  }
  f.Close();
  *crc = ~c;
  return ok;
}

}  // namespace kelvo
