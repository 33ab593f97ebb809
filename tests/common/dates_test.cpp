/*
 * Checks date arithmetic, 32-bit packed dates, date text and clock conversions against worked
 * values. Cases are built with Dt, and results that come back as a TDateTimeRec are compared field
 * by field in ExpectDt. Tests whose result depends on today's date first create a FixedClockEnv,
 * which installs itself as the process-wide Env, and then set its local time; the library calls
 * after that read this clock. The pure conversions run without it. Two-digit years depend on the
 * clock too, so their expected values hold just for the date set in that test.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/env_wrapper.h"

namespace kelvo {
namespace {

// A clock fixed at a chosen local time, two hours ahead of UTC, so that the
// tests do not depend on the machine's clock or zone.
class FixedClockEnv : public EnvWrapper {
 public:
  static constexpr int64_t kOffset = 2 * 3600;
  // Construction redirects the whole process to this clock and destruction calls SetEnv(nullptr),
  // so keep one instance alive at a time, scoped to its test.
  FixedClockEnv() : EnvWrapper(Env::Default()) { SetEnv(this); }
  ~FixedClockEnv() override { SetEnv(nullptr); }

  // The clock stands still between calls. Noon is the default hour, which keeps the date the same
  // in UTC and in local time at two hours' difference.
  void SetLocalNow(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    CivilTime c;
    c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
    now_ = FromLocalTime(c);
  }
  int64_t UnixNow() override { return now_; }
  // Shifting by kOffset and reading the result as UTC gives local fields without using the
  // machine's zone. FromLocalTime must subtract the same offset, or the two would no longer be
  // inverses.
  CivilTime LocalTime(int64_t t) override { return target()->UtcTime(t + kOffset); }
  int64_t FromLocalTime(const CivilTime& c) override {
    struct tm tm = {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return static_cast<int64_t>(timegm(&tm)) - kOffset;
  }

 private:
  int64_t now_ = 0;
};

// Fields are taken unchecked, so tests can pass values such as month 0 or 13 on purpose.
TDateTimeRec Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  TDateTimeRec dt;
  dt.Year = static_cast<uint16_t>(y);
  dt.Month = static_cast<uint16_t>(mo);
  dt.Day = static_cast<uint16_t>(d);
  dt.Hour = static_cast<uint16_t>(h);
  dt.Min = static_cast<uint16_t>(mi);
  dt.Sec = static_cast<uint16_t>(s);
  return dt;
}

void ExpectDt(const TDateTimeRec& got, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(got.Year, y);
  EXPECT_EQ(got.Month, mo);
  EXPECT_EQ(got.Day, d);
  EXPECT_EQ(got.Hour, h);
  EXPECT_EQ(got.Min, mi);
  EXPECT_EQ(got.Sec, s);
}

TEST(DatesTest, PackedLayout) {
  // 2026-12-15 04:12:09: year 46, month 12, day 15, hour 4, minute 12, 9 / 2.
  uint32_t packed = PackDateTime(Dt(2026, 12, 15, 4, 12, 9));
  // The year is stored from 1980, so 2026 becomes 46. Seconds are stored halved: 9 becomes 4 and
  // unpacks as 8, which is why odd seconds do not survive a round trip.
  EXPECT_EQ(packed, (46u << 25) | (12u << 21) | (15u << 16) | (4u << 11) | (12u << 5) | 4u);
  ExpectDt(UnpackDateTime(packed), 2026, 12, 15, 4, 12, 8);
  // With all bits set the fields come out at their bit limits, 1980 + 127 = 2107, month 15, minute
  // 63, second 31 * 2 = 62. Plain unpacking does not correct them; the Valid form below lifts
  // month and day 0 to 1.
  ExpectDt(UnpackDateTime(0xFFFFFFFFu), 2107, 15, 31, 31, 63, 62);
  ExpectDt(UnpackDateTime(0), 1980, 0, 0, 0, 0, 0);
  ExpectDt(UnpackDateTimeValid(0), 1980, 1, 1, 0, 0, 0);
  // Years the seven bits cannot hold stay at the nearest end, not another century.
  EXPECT_EQ(UnpackDateTime(PackDateTime(Dt(1979, 5, 5))).Year, 1980);
  EXPECT_EQ(UnpackDateTime(PackDateTime(Dt(2200, 5, 5))).Year, 2107);
}

TEST(DatesTest, JulianDaysAndWeekdays) {
  EXPECT_EQ(DateToJulian(1970, 1, 1), 2440588);
  EXPECT_EQ(DateToJulian(2000, 3, 1) - DateToJulian(2000, 2, 28), 2);
  // 1900 is divisible by 100 but not by 400 and has no 29 February, unlike 2000 above.
  EXPECT_EQ(DateToJulian(1900, 3, 1) - DateToJulian(1900, 2, 28), 1);
  int32_t first = DateToJulian(1980, 1, 1), last = DateToJulian(2107, 12, 31);
  int32_t expected_y = 1980, expected_m = 1, expected_d = 1;
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Walks every day a packed date can hold, beside a calendar counted up by hand, so a slip at a
  // month end, a leap day or in 2100 stops at the first wrong day.
  for (int32_t jd = first; jd <= last; ++jd) {
    int32_t y, m, d;
    JulianToDate(jd, &y, &m, &d);
    ASSERT_EQ(y * 10000 + m * 100 + d, expected_y * 10000 + expected_m * 100 + expected_d);
    ASSERT_EQ(DateToJulian(y, m, d), jd);
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int days = kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
    if (++expected_d > days) {
      expected_d = 1;
      if (++expected_m > 12) expected_m = 1, ++expected_y;
    }
  }
  // Weekdays count from Sunday as 0, so 2 is Tuesday.
  EXPECT_EQ(DayOfWeek(PackDateTime(Dt(2026, 12, 15))), 2);
  EXPECT_EQ(DayOfWeek(PackDateTime(Dt(2000, 2, 29))), 2);
  EXPECT_EQ(DayOfWeek(PackDateTime(Dt(1980, 1, 1))), 2);
  EXPECT_EQ(DayOfWeek(PackDateTime(Dt(2026, 3, 1))), 0);
}

TEST(DatesTest, FormatDateMasks) {
  // Codes are upper case and the longest one is taken first: in YYYYY four letters become 2026 and
  // the fifth is copied as it stands. Lower case is plain text.
  struct {
    TDateTimeRec dt;
    const char* mask;
    const char* text;
  } cases[] = {
      {Dt(2026, 3, 5), "YYYYMMDD", "20260305"},
      {Dt(2026, 3, 5), "YY", "26"},
      {Dt(2026, 3, 5), "yyyy-mm-dd", "yyyy-mm-dd"},
      {Dt(2026, 12, 15, 4, 12, 9), "NNN DD HH:II:SS", "Dec 15 04:12:09"},
      {Dt(2026, 12, 15), "DDD, NNN DD YYYY", "Tue, Dec 15 2026"},
      {Dt(2026, 12, 15), "YYYYY DDDD MMM", "2026Y TueD 12M"},
      {Dt(2026, 1, 4), "DDD NNN", "Sun Jan"},
      {Dt(2026, 0, 0), "[NNN]", "[]"},  // a month outside the table names nothing
      {Dt(2026, 13, 1), "[NNN]", "[]"},
      {Dt(5, 1, 1), "YYYY|YY", "5|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(FormatDate(c.dt, c.mask), c.text);
  }
  // 300 letters would give 75 years of four digits, 300 characters; the result is cut at 255.
  EXPECT_EQ(FormatDate(Dt(2026, 1, 1), std::string(300, 'Y')).size(), 255u);
}

TEST(DatesTest, DateTextLayouts) {
  const char* expected[] = {"12/15/26",   "15/12/26",   "26/12/15",
                            "12/15/2026", "15/12/2026", "2026/12/15"};
  for (int format = 1; format <= 6; ++format) {
    EXPECT_EQ(DateText(Dt(2026, 12, 15), format), expected[format - 1]);
  }
  // Formats outside 1 to 6 return the caller's fallback text.
  EXPECT_EQ(DateText(Dt(2026, 12, 15), 0, "keep"), "keep");
  EXPECT_EQ(DateText(Dt(2026, 12, 15), 7, "keep"), "keep");
  EXPECT_EQ(PackedDateText(PackDateTime(Dt(1998, 7, 4)), 1), "07/04/98");
}

TEST(DatesTest, UnixTimeOfTheLocalClock) {
  // The fields are counted as they stand, with no zone offset, so local midnight on 1 January 1970
  // is 0. The value is unsigned and therefore reaches into 2106.
  EXPECT_EQ(DateTimeToUnix(Dt(1970, 1, 1)), 0u);
  ExpectDt(UnixToDateTime(86399), 1970, 1, 1, 23, 59, 59);
  ExpectDt(UnixToDateTime(0xFFFFFFFFu), 2106, 2, 7, 6, 28, 15);
  TDateTimeRec dt = Dt(2026, 12, 15, 4, 12, 9);
  EXPECT_EQ(DateTimeToUnix(dt), 1797307929u);
  ExpectDt(UnixToDateTime(DateTimeToUnix(dt)), 2026, 12, 15, 4, 12, 9);
  EXPECT_EQ(PackedToUnix(PackDateTime(dt)), 1797307928u);
}

TEST(DatesTest, ClockAndFileTimesGoThroughEnv) {
  FixedClockEnv env;
  env.SetLocalNow(2026, 12, 15, 4, 12, 9);
  ExpectDt(GetNow(), 2026, 12, 15, 4, 12, 9);
  EXPECT_EQ(CurrentPackedTime(), PackDateTime(Dt(2026, 12, 15, 4, 12, 8)));
  EXPECT_EQ(TodayJulian(), DateToJulian(2026, 12, 15));
  // File times, unlike the Unix times of the test above, do pass through the zone: 0 is 02:00 on a
  // clock two hours ahead.
  ExpectDt(FileTimeToDateTime(0), 1970, 1, 1, 2, 0, 0);
  EXPECT_EQ(DateTimeToFileTime(Dt(1970, 1, 1, 2)), 0);
  EXPECT_EQ(DateTimeToFileTime(Dt(2026, 12, 15, 4, 12, 9)), env.UnixNow());
}

TEST(DatesTest, TwoDigitYearsAreNearestToThisYear) {
  FixedClockEnv env;
  env.SetLocalNow(2026, 6, 15);
  // The century chosen puts the year closest to the current one. From 2026, 75 is 2075 (49 years
  // off, against 51 for 1975); 76 is 50 years off both ways, and the tie goes to the past, 1976.
  struct {
    int yy, year;
  } cases[] = {{26, 2026}, {0, 2000}, {19, 2019}, {20, 2020}, {75, 2075},
               {76, 1976}, {79, 1979}, {80, 1980}, {98, 1998}, {99, 1999}};
  for (const auto& c : cases) EXPECT_EQ(ExpandTwoDigitYear(c.yy), c.year) << c.yy;
  env.SetLocalNow(2099, 6, 15);
  EXPECT_EQ(ExpandTwoDigitYear(1), 2101);
  EXPECT_EQ(ExpandTwoDigitYear(98), 2098);
}

TEST(DatesTest, AgesComeOutRightThroughEveryTextForm) {
  FixedClockEnv env;
  env.SetLocalNow(2026, 6, 15);
  struct {
    TDateTimeRec dt;
    int32_t age;
  } cases[] = {{Dt(2026, 3, 1, 10, 20, 30), 106}, {Dt(1998, 7, 4, 23, 5, 0), 10208}};
  // One date is aged by way of packed, Julian and two text forms, which must agree. From 1 March
  // to 15 June 2026 is 31 + 30 + 31 + 14 = 106 days. The second argument of DaysAgo tells the form
  // of the first: 1 for Julian, 2 for packed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt.Year);
    uint32_t packed = PackDateTime(c.dt);
    EXPECT_EQ(DaysAgo(packed, 2), c.age);
    EXPECT_EQ(DaysAgo(DateToJulian(c.dt.Year, c.dt.Month, c.dt.Day), 1), c.age);

    std::string text = PackedDateText(packed, 1);  // MM/DD/YY
    EXPECT_EQ(TodayJulian() - DateTextToJulian(text), c.age) << text;

    std::string stamp = FormatDate(c.dt, "MM-DD-YY HH:II:SS");
    TDateTimeRec parsed = ParseDateTime(stamp);
    ExpectDt(parsed, c.dt.Year, c.dt.Month, c.dt.Day, c.dt.Hour, c.dt.Min, c.dt.Sec);
    EXPECT_EQ(DaysAgo(PackDateTime(parsed), 2), c.age) << stamp;
  }
  // An unknown form number gives age 0.
  EXPECT_EQ(DaysAgo(12345, 3), 0);
}

TEST(DatesTest, TextFormsReadByPosition) {
  FixedClockEnv env;
  env.SetLocalNow(2026, 6, 15);
  EXPECT_EQ(DateTextToJulian("02/29/96"), DateToJulian(1996, 2, 29));
  EXPECT_EQ(DateTextToJulian("01/01/19"), DateToJulian(2019, 1, 1));
  // Unreadable digits count as 0 and are not an error, so the caller can get a month 0.
  EXPECT_EQ(DateTextToJulian("xx/01/26"), DateToJulian(2026, 0, 1));
  ExpectDt(ParseDateTime("12-15-26"), 2026, 12, 15, 0, 0, 0);
  ExpectDt(ParseDateTime("12-15-26 04:12"), 2026, 12, 15, 4, 12, 0);
  ExpectDt(ParseDateTime("12-15-26 04:12:0"), 2026, 12, 15, 4, 12, 0);
  ExpectDt(ParseDateTime("12-15-26 04:12:09"), 2026, 12, 15, 4, 12, 9);
  // A sign is not accepted as part of a number: -1 and -4 both read as 0, while the fields after
  // them are still found at their places.
  ExpectDt(ParseDateTime("-1-ab-26 -4:12:09"), 2026, 0, 0, 0, 12, 9);
  // Even empty text yields a year, because the missing year reads as 0 and expands to 2000 under
  // this clock.
  ExpectDt(ParseDateTime(""), 2000, 0, 0, 0, 0, 0);
}

TEST(DatesTest, YesterdayIsOneDayAgoInEveryPackedYear) {
  FixedClockEnv env;
  struct {
    int y, m, d;
  } todays[] = {{1980, 1, 2}, {2000, 3, 1}, {2026, 1, 1}, {2100, 3, 1}, {2107, 12, 31}};
  for (const auto& t : todays) {
    // One second past midnight against 23:59:58 the day before is three seconds apart, yet must
    // count as one day: age goes by calendar date, not elapsed time. The days chosen cross a year
    // end, 29 February 2000 and the missing one in 2100, and touch both ends of the packed range.
    env.SetLocalNow(t.y, t.m, t.d, 0, 0, 1);
    int32_t y, m, d;
    JulianToDate(TodayJulian() - 1, &y, &m, &d);
    EXPECT_EQ(DaysAgo(PackDateTime(Dt(y, m, d, 23, 59, 58)), 2), 1) << t.y;
  }
}

}  // namespace
}  // namespace kelvo
