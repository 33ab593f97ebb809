/*
 * Converts dates between a broken-down record, a packed 32-bit value, day numbers, seconds since
 * 1970 and text. TDateTimeRec is the usual meeting point: packed values and stamps are unpacked
 * into it, and formatting and packing start from it. Day arithmetic and weekdays go through
 * DateToJulian. The current time and file stamps come from CurrentEnv(); the rest is plain
 * calculation, except that reading a two-digit year also depends on the current year.
 */
#include "common/dates.h"

#include "common/strings.h"
#include "platform/env.h"

namespace kelvo {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr int32_t kUnixEpochJulian = 2440588;  // 1970-01-01

// Clamps instead of letting the cast wrap, so -1 becomes 0 and not 65535.
uint16_t ToWord(int64_t v) {
  if (v < 0) return 0;
  if (v > 65535) return 65535;
  return static_cast<uint16_t>(v);
}

TDateTimeRec FromCivil(const CivilTime& c) {
  TDateTimeRec dt;
  dt.Year = ToWord(c.year);
  dt.Month = ToWord(c.month);
  dt.Day = ToWord(c.day);
  dt.Hour = ToWord(c.hour);
  dt.Min = ToWord(c.minute);
  dt.Sec = ToWord(c.second);
  return dt;
}

int WeekdayOfJulian(int64_t julian) {
  // Day number 2440588 (1970-01-01) gives 2440589 % 7 = 4, which is Thu in kDayNames. The
  // remainder is negative for a negative sum, so 7 is added to keep the result a valid index.
  int64_t w = (julian + 1) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

// The number in the two characters of text at the 1-based position; a
// malformed or negative part reads as 0.
int32_t FieldAt(std::string_view text, int64_t pos) {
  int64_t v = StrToInt(Copy(text, pos, 2));
  return v < 0 ? 0 : static_cast<int32_t>(v);
}

std::string YearText(const TDateTimeRec& dt) { return Copy(IntToStr(dt.Year), 1, 4); }

}  // namespace

TDateTimeRec GetNow() {
  Env* env = CurrentEnv();
  return FromCivil(env->LocalTime(env->UnixNow()));
}

uint32_t CurrentPackedTime() { return PackDateTime(GetNow()); }

int32_t TodayJulian() {
  TDateTimeRec now = GetNow();
  return DateToJulian(now.Year, now.Month, now.Day);
}

uint32_t PackDateTime(const TDateTimeRec& dt) {
  // Years outside what the seven bits hold are held at the nearest end
  // rather than wrapped into another century.
  uint32_t year = dt.Year < 1980 ? 0 : (dt.Year > 2107 ? 127 : dt.Year - 1980u);
  // The masks keep an oversized field out of its neighbours, so month 16 is stored as 0. Seconds
  // are halved to fit five bits: 59 is stored as 29 and unpacks as 58.
  return (year << 25) | ((dt.Month & 15u) << 21) | ((dt.Day & 31u) << 16) |
         ((dt.Hour & 31u) << 11) | ((dt.Min & 63u) << 5) | ((dt.Sec / 2u) & 31u);
}

TDateTimeRec UnpackDateTime(uint32_t packed) {
  TDateTimeRec dt;
  dt.Year = static_cast<uint16_t>(1980 + (packed >> 25));
  dt.Month = static_cast<uint16_t>((packed >> 21) & 15);
  dt.Day = static_cast<uint16_t>((packed >> 16) & 31);
  dt.Hour = static_cast<uint16_t>((packed >> 11) & 31);
  dt.Min = static_cast<uint16_t>((packed >> 5) & 63);
  dt.Sec = static_cast<uint16_t>((packed & 31) * 2);
  return dt;
}

// Only zeros are repaired; a month of 13 to 15, which four bits can hold, passes through.
TDateTimeRec UnpackDateTimeValid(uint32_t packed) {
  TDateTimeRec dt = UnpackDateTime(packed);
  if (dt.Month == 0) dt.Month = 1;
  if (dt.Day == 0) dt.Day = 1;
  return dt;
}

int32_t DateToJulian(int32_t year, int32_t month, int32_t day) {
  // Fliegel and Van Flandern; divisions truncate toward zero as in the
  // original integer algorithm.
  int64_t y = year, m = month, d = day;
  // -1 for January and February, otherwise 0. Those two months count as the 11th and 12th of the
  // year before, which puts the leap day at the end of the counted year. Month 0 works out as
  // December of the previous year and day 0 as the last day of the previous month, so unset dates
  // still give a number.
  int64_t a = (m - 14) / 12;
  int64_t jd = (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
               (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
  return static_cast<int32_t>(jd);
}

void JulianToDate(int32_t julian, int32_t* year, int32_t* month, int32_t* day) {
  int64_t l = static_cast<int64_t>(julian) + 68569;
  int64_t n = (4 * l) / 146097;
  l = l - (146097 * n + 3) / 4;
  int64_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  int64_t j = (80 * l) / 2447;
  int64_t d = l - (2447 * j) / 80;
  // j counts months from March, so 11 and 12 are January and February; l becomes 1 for them and
  // moves the date into the next year. For 2440588, j is 11, giving month 1 of 1970.
  l = j / 11;
  int64_t m = j + 2 - 12 * l;
  int64_t y = 100 * (n - 49) + i + l;
  *year = static_cast<int32_t>(y);
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

int DayOfWeek(uint32_t packed) {
  TDateTimeRec dt = UnpackDateTime(packed);
  return WeekdayOfJulian(DateToJulian(dt.Year, dt.Month, dt.Day));
}

std::string FormatDate(const TDateTimeRec& dt, std::string_view mask) {
  std::string year = YearText(dt);
  std::string month_name =
      (dt.Month >= 1 && dt.Month <= 12) ? kMonthNames[dt.Month - 1] : "";
  std::string day_name = kDayNames[WeekdayOfJulian(DateToJulian(dt.Year, dt.Month, dt.Day))];
  // Longer codes must go before the shorter ones they contain: YY first would match twice inside
  // YYYY, and DD first would leave a stray D from DDD.
  std::string s = ReplaceAll(mask, "YYYY", year);
  s = ReplaceAll(s, "YY", Copy(year, 3, 2));
  s = ReplaceAll(s, "MM", ZeroPad2(dt.Month));
  s = ReplaceAll(s, "DDD", day_name);
  s = ReplaceAll(s, "DD", ZeroPad2(dt.Day));
  s = ReplaceAll(s, "HH", ZeroPad2(dt.Hour));
  s = ReplaceAll(s, "II", ZeroPad2(dt.Min));
  s = ReplaceAll(s, "SS", ZeroPad2(dt.Sec));
  s = ReplaceAll(s, "NNN", month_name);
  return ShortStr(s);
}

std::string DateText(const TDateTimeRec& dt, int format, const std::string& dest) {
  std::string year = YearText(dt);
  std::string yy = Copy(year, 3, 2);
  std::string mm = ZeroPad2(dt.Month);
  std::string dd = ZeroPad2(dt.Day);
  switch (format) {
    case 1: return mm + "/" + dd + "/" + yy;
    case 2: return dd + "/" + mm + "/" + yy;
    case 3: return yy + "/" + mm + "/" + dd;
    case 4: return mm + "/" + dd + "/" + year;
    case 5: return dd + "/" + mm + "/" + year;
    case 6: return year + "/" + mm + "/" + dd;
    default: return dest;
  }
}

std::string PackedDateText(uint32_t packed, int format, const std::string& dest) {
  return DateText(UnpackDateTime(packed), format, dest);
}

int32_t ExpandTwoDigitYear(int32_t yy) {
  if (yy < 0 || yy > 99) return yy;
  int32_t now = GetNow().Year;
  // The window runs from 50 years back to 49 years ahead of this year.
  int32_t year = now - now % 100 + yy;
  // With 2024 as this year, 73 stays 2073, but 74 gives 2074, past the limit, and becomes 1974.
  // The next line serves late years of a century: in 2060, 05 gives 2005 and becomes 2105.
  if (year > now + 49) year -= 100;
  if (year < now - 50) year += 100;
  return year;
}

// Separators are not checked. An unreadable month or day counts as 0 and still yields a day
// number, not an error.
int32_t DateTextToJulian(std::string_view text) {
  int32_t month = FieldAt(text, 1);
  int32_t day = FieldAt(text, 4);
  int32_t year = ExpandTwoDigitYear(FieldAt(text, 7));
  return DateToJulian(year, month, day);
}

int32_t DaysAgo(int64_t value, int kind) {
  int64_t then;
  if (kind == 1) {
    then = value;
  } else if (kind == 2) {
    TDateTimeRec dt = UnpackDateTime(static_cast<uint32_t>(value));
    then = DateToJulian(dt.Year, dt.Month, dt.Day);
  } else {
    return 0;
  }
  // Positive for past dates and negative for future ones. An unknown kind also returns 0, the same
  // as today.
  return static_cast<int32_t>(TodayJulian() - then);
}

TDateTimeRec ParseDateTime(std::string_view text) {
  TDateTimeRec dt;
  dt.Month = ToWord(FieldAt(text, 1));
  dt.Day = ToWord(FieldAt(text, 4));
  dt.Year = ToWord(ExpandTwoDigitYear(FieldAt(text, 7)));
  // Time fields the text is too short for keep their default of 0. Seconds need all 17 characters.
  if (text.size() > 8) {
    dt.Hour = ToWord(FieldAt(text, 10));
    dt.Min = ToWord(FieldAt(text, 13));
  }
  if (text.size() > 16) dt.Sec = ToWord(FieldAt(text, 16));
  return dt;
}

uint32_t DateTimeToUnix(const TDateTimeRec& dt) {
  int64_t days = static_cast<int64_t>(DateToJulian(dt.Year, dt.Month, dt.Day)) - kUnixEpochJulian;
  // Dates before 1970 make this negative: one second before the epoch is -1, which the cast turns
  // into 4294967295. UnixToDateTime reads its argument as unsigned and would place that in 2106.
  int64_t secs = days * 86400 + dt.Hour * 3600 + dt.Min * 60 + dt.Sec;
  return static_cast<uint32_t>(secs);  // 32 bits, wrapping as the field does
}

uint32_t PackedToUnix(uint32_t packed) { return DateTimeToUnix(UnpackDateTime(packed)); }

TDateTimeRec UnixToDateTime(uint32_t unix_time) {
  int32_t y, m, d;
  JulianToDate(static_cast<int32_t>(unix_time / 86400) + kUnixEpochJulian, &y, &m, &d);
  uint32_t rest = unix_time % 86400;
  TDateTimeRec dt;
  dt.Year = ToWord(y);
  dt.Month = ToWord(m);
  dt.Day = ToWord(d);
  dt.Hour = static_cast<uint16_t>(rest / 3600);
  dt.Min = static_cast<uint16_t>(rest / 60 % 60);
  dt.Sec = static_cast<uint16_t>(rest % 60);
  return dt;
}

TDateTimeRec FileTimeToDateTime(int64_t file_time) {
  // Env does the local time conversion here, while UnixToDateTime only divides the seconds, so the
  // two kinds of stamp are not interchangeable.
  return FromCivil(CurrentEnv()->LocalTime(file_time));
}

int64_t DateTimeToFileTime(const TDateTimeRec& dt) {
  CivilTime c;
  c.year = dt.Year;
  c.month = dt.Month;
  c.day = dt.Day;
  c.hour = dt.Hour;
  c.minute = dt.Min;
  c.second = dt.Sec;
  return CurrentEnv()->FromLocalTime(c);
}

}  // namespace kelvo
