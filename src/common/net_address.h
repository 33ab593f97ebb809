// TNetAddress is an FTN address as records, packets and messages store it:
// four unsigned 16-bit words, zone, net, node and point. Its text form is
// zone:net/node, with "." and the point only when the point is not 0.
#ifndef KELVO_COMMON_NET_ADDRESS_H_
#define KELVO_COMMON_NET_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

#pragma pack(push, 1)
struct TNetAddress {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;

  bool IsZero() const { return Zone == 0 && Net == 0 && Node == 0 && Point == 0; }
  bool operator==(const TNetAddress&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TNetAddress) == 8);

constexpr int kMaxAkas = 30;

std::string AddrToStr(const TNetAddress& addr);
// zone:net/node, without the point: a system as INTL names it (FTS-4001;
// points travel in FMPT and TOPT).
std::string NodeAddrToStr(const TNetAddress& addr);
// Reads zone:net/node[.point]; a domain from "@" on is ignored, blanks
// around the parts too, and a part that is no number reads as 0. False
// (address unchanged) without a ":" and a "/" after it, or when a part is
// negative or above 65535.
bool StrToAddr(std::string_view text, TNetAddress& addr);
// The smallest slot 1..30 of the system's addresses equal to the four words;
// -1 when none is. An all-zero slot is no address and never matches.
int FindAKA(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);
int FindAKA(const TNetAddress& addr);

// The table FindAKA searches: slot i (1..30) is table[i - 1]. The runner
// points it at the system configuration; tests at their own table.
void SetAkaTable(const TNetAddress* table);

}  // namespace kelvo

#endif  // KELVO_COMMON_NET_ADDRESS_H_
