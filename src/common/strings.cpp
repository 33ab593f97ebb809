/*
 * Provides the string and number conversions, working byte by byte, with case changes for the
 * ASCII letters only. Positions seen by callers count from 1, and 0 means not found. WordCount,
 * WordGet and WordPos share ForEachWord, so they agree on what a word is. StrToInt goes through
 * TryStrToInt and turns a failure into 0; callers that must tell the two apart use TryStrToInt
 * itself.
 */
#include "common/strings.h"

#include <cstdio>
#include <limits>

namespace kelvo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The [begin, end) byte ranges of the words of s, in order.
template <typename Visit>
void ForEachWord(std::string_view s, char c, Visit visit) {
  size_t n = 0;
  // Blanks separate in runs, so "a  b" has two words; with another separator each one counts, and
  // "a,,b" has three, the middle one empty. The visitor returns false to stop early.
  if (c == ' ') {
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && s[i] == ' ') ++i;
      if (i >= s.size()) break;
      size_t start = i;
      while (i < s.size() && s[i] != ' ') ++i;
      if (!visit(++n, start, i)) return;
    }
    return;
  }
  if (s.empty()) return;
  size_t start = 0;
  // Running to i == s.size() closes the last word, which is empty when s ends in the separator.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == c) {
      if (!visit(++n, start, i)) return;
      start = i + 1;
    }
  }
}

}  // namespace

std::string ShortStr(std::string_view s) {
  return std::string(s.substr(0, kMaxShortString));
}

std::string Copy(std::string_view s, int64_t index, int64_t count) {
  // An index below 1 is moved to 1 without shortening count: Copy("abc", -2, 2) gives "ab".
  if (index < 1) index = 1;
  if (count <= 0) return "";
  uint64_t start = static_cast<uint64_t>(index - 1);
  if (start >= s.size()) return "";
  return std::string(s.substr(start, static_cast<uint64_t>(count)));
}

size_t Pos(std::string_view sub, std::string_view s) {
  // find would report an empty sub at the very start; here it counts as not found.
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : p + 1;
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LoCase(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

std::string PadRight(std::string_view s, size_t n, char c) {
  if (s.size() >= n) return std::string(s.substr(0, n));
  std::string r(s);
  r.append(n - s.size(), c);
  return r;
}

std::string PadLeft(std::string_view s, size_t n, char c) {
  // Text that is too long is cut at its end, not its start: "12345" at width 3 becomes "123".
  if (s.size() >= n) return std::string(s.substr(0, n));
  std::string r(n - s.size(), c);
  r.append(s);
  return r;
}

std::string StringOfChar(char c, size_t n) { return std::string(n, c); }

std::string ZeroPad2(int64_t n) {
  std::string s = IntToStr(n);
  // The result is two characters wide whatever n is: 7 gives "07", 123 gives "12".
  if (s.size() < 2) return "0" + s;
  return s.substr(0, 2);
}

std::string StripLeft(std::string_view s, char c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  return std::string(s.substr(i));
}

std::string StripRight(std::string_view s, char c) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  return std::string(s.substr(0, n));
}

std::string StripBoth(std::string_view s, char c) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == c) ++i;
  while (n > i && s[n - 1] == c) --n;
  return std::string(s.substr(i, n - i));
}

std::string StripLow(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and would be
    // dropped.
    if (static_cast<unsigned char>(c) >= 32) r += c;
  }
  return r;
}

std::string EscapeControls(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) {
      out.push_back(c);
      continue;
    }
    // The two hex digits are the high and low half of the byte: 27 becomes \x1B. A backslash in
    // the text itself is passed through unchanged.
    out += "\\x";
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
  }
  return out;
}

std::string StripPipe(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Only a bar with two digits below 32 is a code: "|07" goes, "|32" stays as text.
    if (s[i] == '|' && i + 2 < s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) &&
        (s[i + 1] - '0') * 10 + (s[i + 2] - '0') < 32) {
      i += 3;
      continue;
    }
    r += s[i++];
  }
  return r;
}

size_t PipeLength(std::string_view s) {
  size_t len = 0, i = 0;
  while (i < s.size()) {
    if (s[i] == '|') {
      // Any bar takes three places, digits or not; i may pass the end, which just ends the loop.
      // "a|07b" gives 2.
      i += 3;  // the bar and up to two characters after it
    } else {
      ++len;
      ++i;
    }
  }
  return len;
}

size_t WordCount(std::string_view s, char c) {
  size_t count = 0;
  ForEachWord(s, c, [&](size_t n, size_t, size_t) {
    count = n;
    return true;
  });
  return count;
}

std::string WordGet(size_t n, std::string_view s, char c) {
  std::string word;
  if (n == 0) return word;
  ForEachWord(s, c, [&](size_t k, size_t begin, size_t end) {
    // Words before the nth are passed over; when there are fewer than n, word stays empty.
    if (k < n) return true;
    word.assign(s.substr(begin, end - begin));
    return false;
  });
  return word;
}

size_t WordPos(size_t n, std::string_view s, char c) {
  size_t pos = 0;
  if (n == 0) return pos;
  ForEachWord(s, c, [&](size_t k, size_t begin, size_t) {
    if (k < n) return true;
    pos = begin + 1;
    return false;
  });
  return pos;
}

std::string IntToStr(int64_t n) { return std::to_string(n); }

bool TryStrToInt(std::string_view s, int64_t* value) {
  size_t i = 0, end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Blank text or a lone sign is no number. On every false return *value is left untouched.
  if (i >= end) return false;
  // Accumulate as a negative number so that the smallest int64 fits.
  int64_t acc = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < end; ++i) {
    if (!IsDigit(s[i])) return false;
    int d = s[i] - '0';
    // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero, so
    // the limit is exact: for d = 8 it is -922337203685477580, which still leads to the minimum
    // itself; for d = 9 it is one nearer to zero.
    if (acc < (kMin + d) / 10) return false;
    acc = acc * 10 - d;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus is refused.
    if (acc == kMin) return false;
    acc = -acc;
  }
  *value = acc;
  return true;
}

int64_t StrToInt(std::string_view s) {
  int64_t v = 0;
  return TryStrToInt(s, &v) ? v : 0;
}

std::string RealToStr(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  // The largest double has 309 digits before the point; with sign, point and 20 decimals that
  // makes 331, within the buffer.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  if (n < 0) return "";
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n)
                                                               : sizeof buf - 1);
}

std::string IntToCommaStr(int64_t n) {
  std::string digits = IntToStr(n);
  // The sign is set apart so that it does not count as a digit: -123 must not become "-,123".
  size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  std::string r = digits.substr(0, first);
  size_t len = digits.size() - first;
  for (size_t i = 0; i < len; ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one before i = 1 and i =
    // 4.
    if (i > 0 && (len - i) % 3 == 0) r += ',';
    r += digits[first + i];
  }
  return r;
}

int64_t HexToInt(std::string_view s) {
  size_t i = 0;
  if (!s.empty() && s[0] == '$') i = 1;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = HexValue(s[i]);
    // Reading stops at the first character that is no hex digit, so "$1Fz" gives 31 and text
    // without digits 0. Beyond 16 digits only the last 16 count, and sixteen F's give -1.
    if (d < 0) break;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

std::string IntToHex(uint64_t n, size_t width) {
  static const char kDigits[] = "0123456789abcdef";
  std::string r;
  // The body runs once even for 0, which gives "0".
  do {
    r.insert(r.begin(), kDigits[n & 15]);
    n >>= 4;
  } while (n != 0);
  // Width only pads and never cuts: 255 at width 4 gives "00ff".
  if (r.size() < width) r.insert(0, width - r.size(), '0');
  return r;
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl) {
  // An empty find would match at i without moving it on, and the loop would never end.
  if (find.empty()) return std::string(s);
  std::string r;
  size_t i = 0;
  while (true) {
    size_t p = s.find(find, i);
    if (p == std::string_view::npos) break;
    r.append(s.substr(i, p - i));
    r.append(repl);
    // The search goes on after the match in s, so inserted text is not searched again: "aaa" with
    // "aa" replaced by "a" gives "aa".
    i = p + find.size();
  }
  r.append(s.substr(i));
  return r;
}

std::string CStrToStr(const char* field, size_t size) {
  // A field filled to its full size has no terminator, so size bounds the scan.
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

}  // namespace kelvo
