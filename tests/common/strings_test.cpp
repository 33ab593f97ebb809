/*
 * Checks the string helpers, mostly with tables of inputs and expected results. Positions count
 * from 1 as in Pascal, and 0 stands for "not found". Many cases sit on a limit: the ends of the
 * 64-bit range, empty text, bytes above 127, fields without a terminator.
 */
#include "common/strings.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvo {
namespace {

// Blanks and other delimiters follow different rules. Runs of blanks count as one and those at the
// ends are ignored, whereas each comma separates, so ",a," has three words, two of them empty.
// Empty text has no words either way.
struct WordCase {
  const char* text;
  char delim;
  size_t count;
  // Words 1..count+1 joined with "|"; the last one is beyond the count.
  const char* words;
  // Counts from 1, and 0 means there is no such word. In "  one   two" the second word follows 2 +
  // 3 + 3 characters and so starts at 9. An empty last word lies one past the end: 2 for ",".
  size_t pos2;  // WordPos of word 2
};

TEST(StringsTest, WordsWithBlankAndOtherDelimiters) {
  const WordCase cases[] = {
      {"", ' ', 0, "", 0},
      {"   ", ' ', 0, "", 0},
      {"one", ' ', 1, "one|", 0},
      {"  one   two  three ", ' ', 3, "one|two|three|", 9},
      {"Area NODELIST 0 ! Weekly", ' ', 5, "Area|NODELIST|0|!|Weekly|", 6},
      {"", ',', 0, "", 0},
      {"a", ',', 1, "a|", 0},
      {"a,,b", ',', 3, "a||b|", 3},
      {",a,", ',', 3, "|a||", 2},
      {"a b, c", ',', 2, "a b| c|", 5},
      {",", ',', 2, "||", 2},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" delim '" + c.delim + "'");
    EXPECT_EQ(WordCount(c.text, c.delim), c.count);
    std::string joined;
    // Goes one word too far on purpose: that word gets no "|" after it, so anything but an empty
    // result would show up at the end of joined.
    for (size_t n = 1; n <= c.count + 1; ++n) {
      joined += WordGet(n, c.text, c.delim);
      if (n <= c.count) joined += "|";
    }
    EXPECT_EQ(joined, c.words);
    EXPECT_EQ(WordPos(2, c.text, c.delim), c.pos2);
    EXPECT_EQ(WordGet(0, c.text, c.delim), "");
    EXPECT_EQ(WordPos(0, c.text, c.delim), 0u);
  }
}

TEST(StringsTest, StrToIntAcceptsOnlyWholeIntegers) {
  struct {
    const char* text;
    int64_t value;
    bool ok;
  } cases[] = {
      {"42", 42, true},
      {"  -17 ", -17, true},
      {"+5", 5, true},
      {"007", 7, true},
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775808", 0, false},
      {"-9223372036854775809", 0, false},
      {"99999999999999999999999", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"-", 0, false},
      {"12abc", 0, false},
      {"1 2", 0, false},
      {"3.5", 0, false},
      {"\t3", 0, false},
      {"$1F", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t v = -99;
    EXPECT_EQ(TryStrToInt(c.text, &v), c.ok);
    // After a failure v is not checked, so callers should not rely on what it holds.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    // StrToInt gives 0 for bad text, which looks the same as a real zero; where that matters, use
    // TryStrToInt.
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

TEST(StringsTest, CopyAndPosFollowPascal) {
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start below 1 is moved to 1 without shortening the count: the result is "ab", not "a".
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", -5, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", std::numeric_limits<int64_t>::max(), 1), "");
  // Start plus count would overflow int64_t here, so the count has to be limited by what is left
  // of the text.
  EXPECT_EQ(Copy("abcdef", 2, std::numeric_limits<int64_t>::max()), "bcdef");
  EXPECT_EQ(Copy("abcdef", 2, -1), "");
  EXPECT_EQ(Copy("", 1, 1), "");
  EXPECT_EQ(Pos("cd", "abcdcd"), 3u);
  EXPECT_EQ(Pos("x", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
}

TEST(StringsTest, CaseTouchesAsciiLettersOnly) {
  // The characters { ` @ [ are the direct neighbours of the letter ranges, so a bound that is off
  // by one would change them. 0xE4 and 0xC4 are a case pair in Latin-1 and must stay distinct.
  std::string s = "aZ09\xe4\xc4{`@[";
  EXPECT_EQ(UpperCase(s), "AZ09\xe4\xc4{`@[");
  EXPECT_EQ(LowerCase(s), "az09\xe4\xc4{`@[");
  EXPECT_TRUE(SameText("AreaFix", "AREAFIX"));
  EXPECT_FALSE(SameText("\xe4", "\xc4"));
  EXPECT_FALSE(SameText("abc", "ab"));
}

TEST(StringsTest, PaddingAndNumbers) {
  EXPECT_EQ(PadRight("abc", 5, '.'), "abc..");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  EXPECT_EQ(PadLeft("1234567", 4), "1234");  // keeps the first characters
  EXPECT_EQ(StringOfChar('=', 3), "===");
  EXPECT_EQ(ZeroPad2(5), "05");
  EXPECT_EQ(ZeroPad2(0), "00");
  EXPECT_EQ(ZeroPad2(42), "42");
  // A longer number keeps its first two digits, so a year must be reduced modulo 100 before the
  // call.
  EXPECT_EQ(ZeroPad2(2026), "20");
  EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
  EXPECT_EQ(IntToCommaStr(0), "0");
  EXPECT_EQ(IntToCommaStr(999), "999");
  EXPECT_EQ(IntToCommaStr(1000), "1,000");
  EXPECT_EQ(IntToCommaStr(1234567), "1,234,567");
  EXPECT_EQ(IntToCommaStr(-123456), "-123,456");
  // The smallest value has no positive counterpart in int64_t, so simply negating it to get the
  // digits would overflow.
  EXPECT_EQ(IntToCommaStr(std::numeric_limits<int64_t>::min()),
            "-9,223,372,036,854,775,808");
  EXPECT_EQ(RealToStr(0.4249, 2), "0.42");
  EXPECT_EQ(RealToStr(12, 2), "12.00");
  EXPECT_EQ(RealToStr(-3.14159, 3), "-3.142");
  // 301 digits, the point and 2 decimals make 304 characters, more than a small fixed buffer would
  // hold.
  EXPECT_EQ(RealToStr(1e300, 2).size(), 304u);
}

TEST(StringsTest, Hex) {
  EXPECT_EQ(HexToInt("$1F"), 31);
  EXPECT_EQ(HexToInt("ff"), 255);
  // Reading stops at the first character that is no hex digit and keeps the value so far; a
  // leading blank therefore gives 0.
  EXPECT_EQ(HexToInt("12zz34"), 0x12);
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_EQ(HexToInt("$"), 0);
  EXPECT_EQ(HexToInt("g1"), 0);
  EXPECT_EQ(HexToInt(" 1"), 0);
  EXPECT_EQ(HexToInt("DEADBEEF"), 0xDEADBEEFLL);
  EXPECT_EQ(IntToHex(0xABCD, 8), "0000abcd");
  // The second argument is a minimum width: longer numbers are not cut.
  EXPECT_EQ(IntToHex(0x12345, 2), "12345");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(~0ULL, 1), "ffffffffffffffff");
}

TEST(StringsTest, StripsAndPipeCodes) {
  EXPECT_EQ(StripLeft("  a b  "), "a b  ");
  EXPECT_EQ(StripRight("  a b  "), "  a b");
  EXPECT_EQ(StripBoth("--a-b--", '-'), "a-b");
  EXPECT_EQ(StripBoth("----", '-'), "");
  EXPECT_EQ(StripBoth("\ta ", ' '), "\ta");
  // The length is given because the text contains a zero byte. Bytes below 32 go, while 0x7F and
  // 0xFF stay, so the comparison must treat bytes as unsigned.
  EXPECT_EQ(StripLow(std::string("a\tb\0c\x1f\x7f\xff", 8)), "abc\x7f\xff");

  struct {
    const char* text;
    const char* stripped;
    // Not always the length of stripped. PipeLength leaves out a bar and the two characters after
    // it whatever they are, while StripPipe removes only two-digit codes below 32. So "|32x" stays
    // whole at 4 characters but has a pipe length of 1.
    size_t pipe_length;
  } cases[] = {
      {"Imported |15 3 |07files", "Imported  3 files", 17},
      {"|00|31x", "x", 1},
      {"|32x", "|32x", 1},       // not below 32: stays
      {"|9x", "|9x", 0},         // one digit
      {"a|1", "a|1", 1},         // bar among the last two characters
      {"a|", "a|", 1},
      {"||15", "|", 1},
      {"|ab|", "|ab|", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripPipe(c.text), c.stripped);
    EXPECT_EQ(PipeLength(c.text), c.pipe_length);
  }
}

TEST(StringsTest, ReplaceAllAndFields) {
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "--"), "a--b--c");
  // Replaced text is not searched again: the two pairs become "aa", where a repeated search would
  // go on to "a".
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("abc", "abc", ""), "");
  const char field[4] = {'a', 'b', 'c', 'd'};  // no terminator inside the field
  EXPECT_EQ(CStrToStr(field, sizeof field), "abcd");
  const char field2[6] = {'a', 'b', '\0', 'x', 'y', 'z'};
  EXPECT_EQ(CStrToStr(field2, sizeof field2), "ab");
  // 255 is the largest length that fits in one length byte.
  EXPECT_EQ(ShortStr(std::string(300, 'x')).size(), 255u);
}

}  // namespace
}  // namespace kelvo
