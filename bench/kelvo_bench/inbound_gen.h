// The inbound of a toss benchmark: packets from the uplink to this system,
// made from TMessageGen messages. Each packet holds a few hundred messages;
// "grouped" writes each packet's messages sorted by area (as tossers pack
// them), "interleaved" in the order they came. A share of the messages are
// exact copies of messages in earlier packets (the same mail over a second
// path), which both tossers must find as duplicates.
#ifndef KELVO_BENCH_INBOUND_GEN_H_
#define KELVO_BENCH_INBOUND_GEN_H_

#include <cstdint>
#include <string>

#include "common/net_address.h"

namespace kelvo::bench {

// The addresses of the benchmark network.
inline constexpr TNetAddress kSystemAddr{2, 5020, 999, 0};
inline constexpr TNetAddress kUplinkAddr{2, 5020, 1, 0};
inline constexpr const char* kUplinkPassword = "UPPKT";

struct TInboundShape {
  int Messages = 10000;  // in all, duplicates included
  int Areas = 50;
  bool Grouped = true;
  int DupePerMille = 50;
  int PerPacket = 250;
  uint64_t Seed = 1;
};

struct TInboundStats {
  int Packets = 0;
  int Messages = 0;
  int Dupes = 0;
  int64_t Bytes = 0;  // of all packet files
};

// Writes the packets into dir (which must exist and be empty).
bool WriteInbound(const TInboundShape& shape, const std::string& dir, TInboundStats* stats);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_INBOUND_GEN_H_
