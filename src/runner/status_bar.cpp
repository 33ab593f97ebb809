/*
 * Turns progress into a rounded percentage and draws it as a two-row bar, redrawing only when that
 * percentage changes, so frequent Update calls cost little.
 */
#include "runner/status_bar.h"

#include <string>

#include "common/strings.h"
#include "runner/console.h"
#include "runner/globals.h"

namespace kelvo {

namespace {

constexpr int kBarColumn = 24;
constexpr int kBarWidth = 50;
constexpr int kPercentColumn = 75;
constexpr char kLightShade = static_cast<char>(176);
constexpr char kRightHalfBlock = static_cast<char>(222);
constexpr uint8_t kBarAttr = 25;  // bright blue on blue

}  // namespace

uint8_t RoundedPercent(int64_t part, int64_t whole) {
  if (whole <= 0 || part <= 0) return 0;
  if (part >= whole) return 100;
  // part < whole here, so part * 100 fits in 128 bits without a care.
  __int128 num = static_cast<__int128>(part) * 100;
  int64_t q = static_cast<int64_t>(num / whole);
  __int128 twice_rest = (num % whole) * 2;
  // Compares twice the remainder with whole to stay in integers. 1 of 200 is 0.5 and stays 0; 3 of
  // 200 is 1.5 and becomes 2.
  if (twice_rest > whole || (twice_rest == whole && (q & 1) != 0)) q++;
  return static_cast<uint8_t>(q);
}

TStatusBar::TStatusBar(uint8_t row) : Row(row) { Reset(); }

void TStatusBar::Reset() {
  if (Console != nullptr) {
    std::string shade(kBarWidth, kLightShade);
    Console->WriteXY(kBarColumn, Row, 8, shade);
    Console->WriteXY(kBarColumn, Row + 1, 8, shade);
    Console->WriteXY(kPercentColumn, Row + 1, 7, "0  ");
  }
  Percent = 0;
}

void TStatusBar::Update(int64_t part, int64_t whole) {
  uint8_t p = RoundedPercent(part, whole);
  if (p == Percent) return;
  // Stored before the console check, so the percentage is kept without a console too.
  Percent = p;
  if (Console == nullptr) return;
  if (p >= 2) {
    // One cell stands for two percent, the last being the half block: 50 gives 24 spaces and the
    // block, 100 fills all 50 cells. Below 2 no cell is drawn.
    std::string bar(static_cast<size_t>(p / 2 - 1), ' ');
    bar += kRightHalfBlock;
    Console->WriteXY(kBarColumn, Row, kBarAttr, bar);
    Console->WriteXY(kBarColumn, Row + 1, kBarAttr, bar);
  }
  Console->WriteXY(kPercentColumn, Row + 1, 15, PadRight(IntToStr(p), 3));
}

}  // namespace kelvo
