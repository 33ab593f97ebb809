/*
 * Builds the text pieces that the dumpers put together, and reports unreadable and truncated
 * files. The functions that return strings print nothing; errors go out through Err, apart from
 * the dump itself. DumpRecordFile in the header reads first, prints the whole records next and
 * calls FinishDump last, so a partial record at the end does not hide the records before it.
 */
#include "dump_format.h"

#include <memory>

#include "commands.h"
#include "common/dates.h"
#include "common/strings.h"
#include "file_bytes.h"
#include "platform/env.h"

namespace kelvo::data_tool {

bool ReadWholeFile(const std::string& name, std::string* bytes) {
  if (ReadPlainFile(name, bytes)) return true;
  Err("kelvo-data dump: cannot read " + name + "\n");
  return false;
}

std::string FileHeading(const std::string& name, size_t count, size_t rec_size) {
  return name + ": " + std::to_string(count) + " record" + (count == 1 ? "" : "s") + " of " +
         std::to_string(rec_size) + " bytes\n";
}

std::string RecordHeading(size_t position, size_t rec_size) {
  return "record " + std::to_string(position) + " (offset " + std::to_string(position * rec_size) +
         ")\n";
}

int FinishDump(const std::string& name, size_t trailing, size_t rec_size) {
  if (trailing == 0) return 0;
  Err("kelvo-data dump: " + name + " is truncated: " + std::to_string(trailing) +
      " bytes after the last whole record of " + std::to_string(rec_size) + " bytes\n");
  return 1;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // The quote and the backslash are escaped too, so a quote inside the string (\x22) cannot be
    // taken for its end.
    if (c < 32 || c > 126 || c == '"' || c == '\\') {
      out += "\\x" + IntToHex(c, 2);
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

std::string ShowBytes(const uint8_t* data, size_t size) {
  bool zero = true;
  // An empty range counts as all zero and gives "0 bytes, all zero".
  for (size_t i = 0; i < size; ++i) zero = zero && data[i] == 0;
  std::string text = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  if (zero) return text + ", all zero";
  text += ":";
  for (size_t i = 0; i < size; ++i) text += " " + IntToHex(data[i], 2);
  return text;
}

std::string ShowPackedTime(uint32_t packed) {
  // Zero means no time here and is not unpacked, as it has no valid month or day.
  if (packed == 0) return "0";
  TDateTimeRec t = UnpackDateTime(packed);
  return "0x" + IntToHex(packed, 8) + " (" + FormatDate(t, "YYYY-MM-DD HH:II:SS") + ")";
}

}  // namespace kelvo::data_tool
