#include "common/pstring.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(PStrTest, StoresCutsAndKeepsTrailingBytes) {
  PStr<8> s;
  std::memset(&s, 'x', sizeof s);
  static_assert(sizeof s == 9);
  s = "abc";
  EXPECT_EQ(s.Str(), "abc");
  EXPECT_EQ(s.Data[3], 'x');  // bytes past the length are left as they were
  s = "0123456789";
  EXPECT_EQ(s.Str(), "01234567");
  s.Len = 200;  // a damaged length byte never reads past the field
  EXPECT_EQ(s.Str().size(), 8u);
}

}  // namespace
}  // namespace kelvo
