// The start-up screen as a packed image, 80 columns wide, rows 1-24: the
// frame, the two progress bars (rows 3-4 and 6-7, columns 24-73, "%" at
// column 75), the name row (9), the INI and counter row (10), the column
// headers (12) and the rules above and below the process window (13, 21).
#ifndef KELVO_RUNNER_START_SCREEN_H_
#define KELVO_RUNNER_START_SCREEN_H_

#include <cstddef>
#include <cstdint>

namespace kelvo {

extern const uint8_t kStartScreen[];
extern const size_t kStartScreenSize;
constexpr int kStartScreenWidth = 80;

}  // namespace kelvo

#endif  // KELVO_RUNNER_START_SCREEN_H_
