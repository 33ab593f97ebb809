// PlainTextRun: how far a text of FTN lines runs before the first byte that
// ends a line or is left out of one (NUL, LF and CR), the bytes a packet
// reader and a message base reader must look at one by one. Every other
// byte is text: 141, the old "soft CR", is a letter in CP866 and CP437 and
// a continuation byte in UTF-8. Sixteen bytes are tested at once.
#ifndef KELVO_COMMON_TEXT_RUN_H_
#define KELVO_COMMON_TEXT_RUN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelvo {

static_assert(std::endian::native == std::endian::little,
              "the first byte of a block is the lowest of its number");

inline bool LineStopByte(uint8_t c) { return c == 0 || c == 10 || c == 13; }

// The number of bytes of p[0..n) before the first line-stop byte (n when
// there is none).
inline size_t PlainTextRun(const uint8_t* p, size_t n) {
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 v;
    std::memcpy(&v, p + i, 16);
    auto stop = (v == 0) | (v == 10) | (v == 13);
    uint64_t lo, hi;
    std::memcpy(&lo, &stop, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&stop) + 8, 8);
    if (lo != 0) return i + static_cast<size_t>(__builtin_ctzll(lo)) / 8;
    if (hi != 0) return i + 8 + static_cast<size_t>(__builtin_ctzll(hi)) / 8;
  }
  while (i < n && !LineStopByte(p[i])) ++i;
  return i;
}

}  // namespace kelvo

#endif  // KELVO_COMMON_TEXT_RUN_H_
