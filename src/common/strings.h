// The string routines every part of the program shares. Strings are byte
// strings; case conversion touches the ASCII letters only, and comparisons
// are exact unless a routine says otherwise. Word numbers count from 1.
#ifndef KELVO_COMMON_STRINGS_H_
#define KELVO_COMMON_STRINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// The longest text a string field or line holds.
constexpr size_t kMaxShortString = 255;
// s cut to 255 characters.
std::string ShortStr(std::string_view s);

// Pascal Copy: count characters from the 1-based index; characters past the
// end are empty, an index below 1 counts as 1.
std::string Copy(std::string_view s, int64_t index, int64_t count);
// Pascal Pos: 1-based position of the first occurrence of sub, 0 if none.
size_t Pos(std::string_view sub, std::string_view s);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
char UpCase(char c);
char LoCase(char c);
bool SameText(std::string_view a, std::string_view b);  // ignoring ASCII case

std::string PadRight(std::string_view s, size_t n, char c = ' ');
std::string PadLeft(std::string_view s, size_t n, char c = ' ');
std::string StringOfChar(char c, size_t n);
std::string ZeroPad2(int64_t n);

std::string StripLeft(std::string_view s, char c = ' ');
std::string StripRight(std::string_view s, char c = ' ');
std::string StripBoth(std::string_view s, char c = ' ');
std::string StripLow(std::string_view s);
// s with every control character (below 32, and 127) written as "\x" and
// two hex digits: a name from outside shown in a log line or on the screen
// can then neither break the line nor send the terminal a command.
std::string EscapeControls(std::string_view s);
std::string StripPipe(std::string_view s);
size_t PipeLength(std::string_view s);

size_t WordCount(std::string_view s, char c = ' ');
std::string WordGet(size_t n, std::string_view s, char c = ' ');
// 1-based position of word n, 0 when there are fewer words.
size_t WordPos(size_t n, std::string_view s, char c = ' ');

std::string IntToStr(int64_t n);
int64_t StrToInt(std::string_view s);
// Like StrToInt, but tells whether s was a whole integer.
bool TryStrToInt(std::string_view s, int64_t* value);
std::string RealToStr(double x, int decimals);
std::string IntToCommaStr(int64_t n);
int64_t HexToInt(std::string_view s);
std::string IntToHex(uint64_t n, size_t width);

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl);
// The text of a zero-terminated byte field of fixed size.
std::string CStrToStr(const char* field, size_t size);

}  // namespace kelvo

#endif  // KELVO_COMMON_STRINGS_H_
