// TBenchRandom: the seeded generator behind every benchmark input
// (splitmix64), so that each run of the benchmarks works on the same bytes.
#ifndef KELVO_BENCH_RANDOM_H_
#define KELVO_BENCH_RANDOM_H_

#include <cstdint>

namespace kelvo::bench {

class TBenchRandom {
 public:
  explicit TBenchRandom(uint64_t seed) : State(seed) {}
  TBenchRandom(const TBenchRandom&) = delete;
  TBenchRandom& operator=(const TBenchRandom&) = delete;

  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
  // A number from lo to hi, both included.
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // True in per_mille of a thousand cases.
  bool Chance(int per_mille) { return Below(1000) < static_cast<uint32_t>(per_mille); }

 private:
  uint64_t State;
};

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_RANDOM_H_
