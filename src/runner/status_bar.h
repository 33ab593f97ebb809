// TStatusBar is one of the two progress bars at the top of the screen: two
// rows of 50 cells from column 24 and the percentage at column 75 of the
// lower row. It draws through Console and keeps its percentage without one.
#ifndef KELVO_RUNNER_STATUS_BAR_H_
#define KELVO_RUNNER_STATUS_BAR_H_

#include <cstdint>

namespace kelvo {

class TStatusBar {
 public:
  explicit TStatusBar(uint8_t row);  // draws the empty bar at once
  TStatusBar(const TStatusBar&) = delete;
  TStatusBar& operator=(const TStatusBar&) = delete;

  void Reset();
  // Shows part of whole (whole > 0) when the rounded percentage changed.
  void Update(int64_t part, int64_t whole);

  uint8_t Percent = 0;  // the percentage last drawn
  uint8_t Row;          // upper row of the bar
};

// part / whole * 100 rounded to the nearest whole number, halves to even,
// within 0..100.
uint8_t RoundedPercent(int64_t part, int64_t whole);

}  // namespace kelvo

#endif  // KELVO_RUNNER_STATUS_BAR_H_
