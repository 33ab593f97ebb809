/*
 * Reads one INI section into the import's settings, and looks up the keys for new bases on
 * request. Both readers share the global IniFile and fall back to defaults without it.
 */
#include "echomail/import_settings.h"

#include "common/strings.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"

namespace kelvo {
namespace {

constexpr size_t kListEntryMax = 35;

// The lines of a repeated key, one after the other, until one is empty.
std::vector<std::string> ReadList(const char* key, int max_lines, bool upper) {
  std::vector<std::string> lines;
  IniFile->SetSequential(true);
  for (int i = 0; i < max_lines; ++i) {
    std::string value = IniFile->ReadString(kImportSection, key, "");
    if (value.empty()) break;
    // The cut comes after the trim, so outer blanks use up none of the 35 characters.
    value = StripBoth(upper ? UpperCase(value) : value).substr(0, kListEntryMax);
    lines.push_back(value);
  }
  IniFile->SetSequential(false);
  return lines;
}

}  // namespace

TImportSettings ReadImportSettings() {
  TImportSettings s;
  if (!IniFile) return s;
  // These fallbacks equal the initial values in TImportSettings, so a missing key and a missing
  // INI file give the same result; change both together.
  s.AutoCreate = IniFile->ReadBoolean(kImportSection, "auto_create", false);
  s.StripSeenBy = IniFile->ReadBoolean(kImportSection, "strip_seenby", false);
  s.DupeMsgIndex = IniFile->ReadInteger(kImportSection, "dupe_msg_index", -1);
  s.BadMsgIndex = IniFile->ReadInteger(kImportSection, "bad_msg_index", -1);
  s.DupeDbSize = IniFile->ReadInteger(kImportSection, "dupe_db_size", 32000);
  s.Threads = IniFile->ReadIntegerRange(kImportSection, "threads", 1, 0, 256);
  s.UnsecureDir = IniFile->ReadBoolean(kImportSection, "unsecure_dir", false);
  s.Forward = ReadList("forward", kMaxForwardLines, false);
  s.Twit = ReadList("twit", kMaxTwitLines, true);
  return s;
}

std::string ReadCreateKey(const std::string& address, const std::string& key,
                          const std::string& def) {
  if (!IniFile) return def;
  // The plain value is the fallback of the second read: for "2:500/10" and "acs_read", "acs_read"
  // is read first, then "2:500/10_acs_read".
  std::string plain = IniFile->ReadString(kImportSection, key, def);
  if (address.empty()) return plain;
  return IniFile->ReadString(kImportSection, address + "_" + key, plain);
}

}  // namespace kelvo
