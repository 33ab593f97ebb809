/*
 * Splits a TIC into two results in one pass: the list of its lines, kept for forwarding, and the
 * fields of TTicInfo that the toss checks. ReadTic picks the field by the line's keyword and cuts
 * most values to the field's length. SetTicLine finds its line through the same TicKeyword, so
 * reading and rewriting agree on what counts as a keyword.
 */
#include "filebase/tic_file.h"

#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"

namespace kelvo {
namespace {

// The line from its n-th character on, trimmed, at most max characters.
std::string Rest(const std::string& line, int64_t n, size_t max) {
  // n counts from 1 and falls just past the keyword: in "Desc New maps" it is 5, the blank, and
  // trimming leaves "New maps". Trimming comes before the cut, so leading blanks do not use up
  // max.
  return StripBoth(Copy(line, n, 255), ' ').substr(0, max);
}

}  // namespace

std::string TicKeyword(const std::string& line) { return UpperCase(WordGet(1, line, ' ')); }

bool ReadTic(const std::string& path, TPDKStringList& lines, TTicInfo& info) {
  TTextReader text;
  if (!text.Open(path)) return false;
  lines.Clear();
  info.Area.clear();
  info.AreaDesc.clear();
  info.Crc.clear();
  info.Desc.clear();
  info.File.clear();
  info.From = TNetAddress{};
  info.Pw.clear();
  info.Replaces.clear();
  info.Size.clear();
  info.To = TNetAddress{};
  info.TicTime = FileTimeOf(path);

  std::string line;
  while (text.ReadLine(&line)) {
    // The Ctrl-Z that ends a DOS text goes: kept, it would stand before the
    // lines that forwarding appends, where a ticker that stops at it never
    // sees them.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\x1a')) line.pop_back();
    line = StripLeft(line, ' ');
    if (line.empty()) continue;
    // Added before the keyword is looked at, so a line that fills no field, such as Seenby, is
    // still forwarded.
    lines.Add(line);
    std::string key = TicKeyword(line);
    std::string second = WordGet(2, line, ' ');
    if (key == "AREA") {
      info.Area = UpperCase(second).substr(0, 40);
    } else if (key == "AREADESC") {
      info.AreaDesc = Rest(line, 9, 40);
    } else if (key == "CRC") {
      info.Crc = second.substr(0, 8);
    } else if (key == "DESC") {
      info.Desc = Rest(line, 5, 50);
    } else if (key == "FILE") {
      info.File = Rest(line, 5, 255);
    } else if (key == "FROM") {
      StrToAddr(second, info.From);
    } else if (key == "PW") {
      info.Pw = UpperCase(second).substr(0, 20);
    } else if (key == "REPLACES") {
      info.Replaces = second;
    } else if (key == "SIZE") {
      info.Size = second.substr(0, 20);
    } else if (key == "TO") {
      StrToAddr(second, info.To);
    }
  }
  text.Close();
  return true;
}

void SetTicLine(TPDKStringList& lines, const std::string& key, const std::string& value) {
  std::string upper = UpperCase(key);
  for (int i = 0; i < lines.Count(); ++i) {
    // Later lines with the same keyword stay as they are, which is why SetPassword in the
    // forwarding code deletes the extra Pw lines itself.
    if (TicKeyword(lines[i]) == upper) {
      lines[i] = key + " " + value;
      return;
    }
  }
  lines.Add(key + " " + value);
}

}  // namespace kelvo
