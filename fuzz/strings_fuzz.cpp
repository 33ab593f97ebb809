// The string routines that take words, numbers and codes out of outside
// text: words by position, integers, hexadecimal, pipe codes, Copy.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/strings.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// The checks on count and position run before the string calls that rely on them. For a long input
// the loop jumps from 40 to count - 2: with 100 words n takes 0 to 40, then 98 to 101. The jump
// needs count above 44, as with 42 words it would land on 40 again and never end.
void CheckWords(const std::string& s, char sep) {
  const size_t count = WordCount(s, sep);
  FUZZ_CHECK(count <= s.size() + 1);
  // The first words and the last ones: all of them would make long inputs
  // quadratic.
  for (size_t n = 0; n <= count + 1; n = (n == 40 && count > 44) ? count - 2 : n + 1) {
    std::string word = WordGet(n, s, sep);
    size_t pos = WordPos(n, s, sep);
    // Both ends of the loop lie outside the words and must give no word and position 0.
    if (n == 0 || n > count) {
      FUZZ_CHECK(word.empty() && pos == 0);
      continue;
    }
    FUZZ_CHECK(pos >= 1 && pos - 1 + word.size() <= s.size());
    FUZZ_CHECK(s.compare(pos - 1, word.size(), word) == 0);
    FUZZ_CHECK(word.find(sep) == std::string::npos);
    // Other separators may enclose an empty word, as in "a,,b".
    if (sep == ' ') FUZZ_CHECK(!word.empty());
  }
}

void CheckNumbers(const std::string& s) {
  int64_t v = 0;
  const bool whole = TryStrToInt(s, &v);
  FUZZ_CHECK(StrToInt(s) == (whole ? v : 0));
  if (whole) {
    int64_t back = 1;
    FUZZ_CHECK(TryStrToInt(IntToStr(v), &back) && back == v);
  }
  // HexToInt may give a negative number; the cast keeps its 64-bit pattern for the way back.
  const int64_t hex = HexToInt(s);
  FUZZ_CHECK(HexToInt(IntToHex(static_cast<uint64_t>(hex), 1)) == hex);
  IntToCommaStr(StrToInt(s));
}

void CheckCopy(const std::string& s, int64_t index, int64_t count) {
  std::string part = Copy(s, index, count);
  // An index below 1 starts at the first character without shortening count: index -5 and count 2
  // on "abc" must give "ab".
  const uint64_t start = index < 1 ? 0 : static_cast<uint64_t>(index) - 1;
  if (count <= 0 || start >= s.size()) {
    FUZZ_CHECK(part.empty());
  } else {
    FUZZ_CHECK(part == s.substr(start, static_cast<uint64_t>(count)));
  }
}

// Text first; the last bytes choose the separator, index and count.
void Seeds(fuzz::SeedWriter& seeds) {
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  const std::string params1("\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\x02\x01", 17);
  const std::string params2("\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0\x04,\0", 18);
  seeds.Add("words", "  AREA FIDO.TEST  -123 |07Hello|15 there $1F" + params1);
  seeds.Add("commas", "a,b,,c,-9223372036854775808,+42,  17  " + params2);
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const char sep = in.ConsumeBool() ? ' ' : in.ConsumeIntegral<char>();
  const int64_t index = in.ConsumeIntegral<int64_t>();
  const int64_t count = in.ConsumeIntegral<int64_t>();
  const std::string s = in.ConsumeRemainingBytesAsString();

  CheckWords(s, sep);
  CheckNumbers(s);
  CheckCopy(s, index, count);
  // Full-range values seldom fall inside the text; the remainders, -299 to 299, often do.
  CheckCopy(s, index % 300, count % 300);

  FUZZ_CHECK(StripPipe(s).size() <= s.size());
  FUZZ_CHECK(PipeLength(s) <= s.size());
  FUZZ_CHECK(Pos(Copy(s, 2, 3), s) <= s.size());
  StripLow(s);
  StripBoth(UpperCase(s), sep);
  ReplaceAll(s, Copy(s, 1, 2), "|07");
  return 0;
}
