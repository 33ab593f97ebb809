// Dates and times in the forms the BBS's files keep them: the DOS packed
// date and time, Julian day numbers for day arithmetic, seconds since 1970
// on the local clock (JAM headers), and text through date masks and fixed
// layouts. All times are local; no time zone is applied anywhere.
#ifndef KELVO_COMMON_DATES_H_
#define KELVO_COMMON_DATES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

#pragma pack(push, 1)
struct TDateTimeRec {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDateTimeRec) == 12);

// The current local date and time (from CurrentEnv()).
TDateTimeRec GetNow();
uint32_t CurrentPackedTime();
int32_t TodayJulian();

uint32_t PackDateTime(const TDateTimeRec& dt);
TDateTimeRec UnpackDateTime(uint32_t packed);
TDateTimeRec UnpackDateTimeValid(uint32_t packed);  // month or day 0 become 1

int32_t DateToJulian(int32_t year, int32_t month, int32_t day);
void JulianToDate(int32_t julian, int32_t* year, int32_t* month, int32_t* day);
int DayOfWeek(uint32_t packed);  // 0 = Sunday

std::string FormatDate(const TDateTimeRec& dt, std::string_view mask);
// Layouts 1-6 (MM/DD/YY, DD/MM/YY, YY/MM/DD, MM/DD/YYYY, DD/MM/YYYY,
// YYYY/MM/DD); any other format gives dest back unchanged.
std::string DateText(const TDateTimeRec& dt, int format, const std::string& dest = "");
std::string PackedDateText(uint32_t packed, int format, const std::string& dest = "");

// The year a two-digit year stands for: the one nearest to this year, so
// that ages come out right on either side of a century.
int32_t ExpandTwoDigitYear(int32_t yy);
int32_t DateTextToJulian(std::string_view text);  // MM/DD/YY by position
int32_t DaysAgo(int64_t value, int kind);         // 1 day number, 2 packed date
TDateTimeRec ParseDateTime(std::string_view text);  // MM-DD-YY HH:II:SS by position

uint32_t DateTimeToUnix(const TDateTimeRec& dt);
uint32_t PackedToUnix(uint32_t packed);
TDateTimeRec UnixToDateTime(uint32_t unix_time);

// The local wall-clock reading of a file time stamp (seconds since 1970 as
// the operating system keeps them), and back.
TDateTimeRec FileTimeToDateTime(int64_t file_time);
int64_t DateTimeToFileTime(const TDateTimeRec& dt);

extern const char* const kDayNames[7];
extern const char* const kMonthNames[12];

}  // namespace kelvo

#endif  // KELVO_COMMON_DATES_H_
