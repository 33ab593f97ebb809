#include "common/jam_crc.h"

#include <gtest/gtest.h>

#include <string>

#include "support/jam_check.h"

namespace kelvo {
namespace {

TEST(JamCrcTest, IsTheComplementOfCrc32) {
  EXPECT_EQ(JamCrc(""), 0xFFFFFFFFu);
  EXPECT_EQ(JamCrc("123456789"), ~0xCBF43926u);
  EXPECT_EQ(JamCrcUpdate(JamCrc("1234"), "56789"), JamCrc("123456789"));
}

// The word-at-a-time loop must give the bit-by-bit result for every length,
// every start alignment and every split into pieces.
TEST(JamCrcTest, MatchesTheBitwiseDefinition) {
  std::string data;
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<char>(x >> 16));
  }
  for (size_t start = 0; start < 8; ++start) {
    for (size_t len = 0; start + len <= data.size(); len += 1 + len / 8) {
      std::string piece = data.substr(start, len);
      uint32_t want = test::jam_check::Crc(piece);
      ASSERT_EQ(JamCrc(piece), want) << start << " " << len;
      size_t cut = len / 3;
      ASSERT_EQ(JamCrcUpdate(JamCrc(piece.substr(0, cut)), piece.substr(cut)), want);
    }
  }
}

}  // namespace
}  // namespace kelvo
