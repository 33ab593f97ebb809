// The benchmark table: one row per case with Kelvo's median time, its
// reference's, their ratio, the floor, messages per second and peak
// memory; then the targets, each with whether it holds, and the scaling of
// each case between its two sizes.
#ifndef KELVO_BENCH_REPORT_H_
#define KELVO_BENCH_REPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "bench_case.h"

namespace kelvo::bench {

std::string FormatReport(const std::vector<std::unique_ptr<TBenchCase>>& cases,
                         const std::string& header);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_REPORT_H_
