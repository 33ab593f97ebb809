#include "dump_format.h"

#include <memory>

#include "commands.h"
#include "common/dates.h"
#include "common/strings.h"
#include "platform/env.h"

namespace kelvo::data_tool {

bool ReadWholeFile(const std::string& name, std::string* bytes) {
  OpenOptions options;
  options.access = Access::kRead;
  std::unique_ptr<File> file;
  int64_t size = 0;
  if (CurrentEnv()->OpenFile(name, options, &file) != kIoOk || file->Size(&size) != kIoOk) {
    Err("kelvo-data dump: cannot read " + name + "\n");
    return false;
  }
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  bool ok = size == 0 || (file->Read(bytes->data(), bytes->size(), &got) == kIoOk &&
                          got == bytes->size());
  file->Close();
  if (!ok) Err("kelvo-data dump: cannot read " + name + "\n");
  return ok;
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
  for (size_t i = 0; i < size; ++i) zero = zero && data[i] == 0;
  std::string text = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  if (zero) return text + ", all zero";
  text += ":";
  for (size_t i = 0; i < size; ++i) text += " " + IntToHex(data[i], 2);
  return text;
}

std::string ShowPackedTime(uint32_t packed) {
  if (packed == 0) return "0";
  TDateTimeRec t = UnpackDateTime(packed);
  return "0x" + IntToHex(packed, 8) + " (" + FormatDate(t, "YYYY-MM-DD HH:II:SS") + ")";
}

}  // namespace kelvo::data_tool
