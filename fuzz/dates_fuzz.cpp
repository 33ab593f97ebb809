// The date routines on outside text and fields: date masks taken from the
// input, date texts by position, packed DOS times and Unix times.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/dates.h"
#include "common/strings.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// The text first; the last 21 bytes are the fields, the packed time and
// the layout.
void Seeds(fuzz::SeedWriter& seeds) {
  const std::string fields("\x07\xea\x07\x03\x00\x05\x00\x0d\x00\x04\x00\x3b\x5c\x65\x6b\x9a\x03", 17);
  seeds.Add("mask", "12-31-99 23:59:58 YYYY/MM/DD DDD NNN HH:II:SS" + fields);
  seeds.Add("short", "02/29/24" + fields);
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TDateTimeRec dt;
  dt.Year = in.ConsumeIntegral<uint16_t>();
  dt.Month = in.ConsumeIntegral<uint16_t>();
  dt.Day = in.ConsumeIntegral<uint16_t>();
  dt.Hour = in.ConsumeIntegral<uint16_t>();
  dt.Min = in.ConsumeIntegral<uint16_t>();
  dt.Sec = in.ConsumeIntegral<uint16_t>();
  const uint32_t packed = in.ConsumeIntegral<uint32_t>();
  const int format = in.ConsumeIntegralInRange<int>(-1, 7);
  const std::string text = in.ConsumeRemainingBytesAsString();

  FUZZ_CHECK(FormatDate(dt, text).size() <= kMaxShortString);
  FUZZ_CHECK(FormatDate(UnpackDateTime(packed), text).size() <= kMaxShortString);
  DateText(dt, format, text);
  PackedDateText(packed, format);

  DateTextToJulian(text);
  TDateTimeRec parsed = ParseDateTime(text);
  FUZZ_CHECK(parsed.Month <= 99 && parsed.Day <= 99 && parsed.Hour <= 99);
  PackDateTime(parsed);
  DateTimeToUnix(parsed);

  // Every packed time unpacks into fields that pack back to it.
  FUZZ_CHECK(PackDateTime(UnpackDateTime(packed)) == packed);
  DayOfWeek(packed);
  DateTimeToUnix(dt);

  // A valid time of the 32-bit range goes to Unix seconds and back.
  TDateTimeRec valid;
  valid.Year = static_cast<uint16_t>(1970 + dt.Year % 136);
  valid.Month = static_cast<uint16_t>(1 + dt.Month % 12);
  valid.Day = static_cast<uint16_t>(1 + dt.Day % 28);
  valid.Hour = static_cast<uint16_t>(dt.Hour % 24);
  valid.Min = static_cast<uint16_t>(dt.Min % 60);
  valid.Sec = static_cast<uint16_t>(dt.Sec % 60);
  TDateTimeRec back = UnixToDateTime(DateTimeToUnix(valid));
  FUZZ_CHECK(back.Year == valid.Year && back.Month == valid.Month && back.Day == valid.Day &&
             back.Hour == valid.Hour && back.Min == valid.Min && back.Sec == valid.Sec);

  int32_t y = 0, m = 0, d = 0;
  JulianToDate(DateToJulian(valid.Year, valid.Month, valid.Day), &y, &m, &d);
  FUZZ_CHECK(y == valid.Year && m == valid.Month && d == valid.Day);
  return 0;
}
