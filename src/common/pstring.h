// PStr<N> is a length-prefixed string of at most N bytes as the BBS stores
// it in its records: one length byte, then N character bytes, N + 1 bytes in
// all. The bytes beyond the length are kept as they were (a record read and
// written back keeps them), and a length byte above N reads as N.
#ifndef KELVO_COMMON_PSTRING_H_
#define KELVO_COMMON_PSTRING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvo {

#pragma pack(push, 1)
template <size_t N>
struct PStr {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
  uint8_t Len;
  char Data[N];

  static constexpr size_t Capacity() { return N; }
  size_t Length() const { return Len > N ? N : Len; }
  bool Empty() const { return Length() == 0; }
  std::string Str() const { return std::string(Data, Length()); }
  operator std::string() const { return Str(); }

  // Stores s cut to N characters; bytes beyond the new length stay.
  void Assign(std::string_view s) {
    size_t n = s.size() > N ? N : s.size();
    if (n) std::memcpy(Data, s.data(), n);
    Len = static_cast<uint8_t>(n);
  }
  PStr& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  bool operator==(std::string_view s) const {
    return std::string_view(Data, Length()) == s;
  }
};
#pragma pack(pop)

}  // namespace kelvo

#endif  // KELVO_COMMON_PSTRING_H_
