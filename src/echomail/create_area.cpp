/*
 * Turns an echo tag into a filled message base record and tests whether such a base already has
 * files on disk. NewAreaRecord takes values from the global Config and the import section of
 * IniFile, with built-in defaults for absent settings. AreaFilesExist needs the file name chosen
 * there, so the record must be filled first.
 */
#include "echomail/create_area.h"

#include <cstring>

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/import_settings.h"
#include "common/net_address.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"

namespace kelvo {
namespace {

// The limit passed as max matches the width of the target field, 65535 for 16 bits and 255 for 8,
// so that the narrowing casts below lose nothing.
int32_t ReadNumber(const char* key, int32_t def, int32_t max) {
  if (!IniFile) return def;
  return IniFile->ReadIntegerRange(kImportSection, key, def, 0, max);
}

std::string ReadText(const char* key, const char* def) {
  return IniFile ? IniFile->ReadString(kImportSection, key, def) : def;
}

}  // namespace

// On failure out is left untouched.
bool NewAreaRecord(const std::string& tag, int aka, TMsgBaseRec* out) {
  const int32_t index = NextMsgBaseIndex();
  if (index < 0) return false;
  TMsgBaseRec& rec = *out;
  // Fields not set below stay zero, and Flags starts empty for the |= lines.
  std::memset(&rec, 0, sizeof rec);
  rec.Index = static_cast<uint16_t>(index);
  rec.Name = tag;
  rec.ShortName = tag;
  rec.NewsGroupName = tag;
  rec.EchoTag = tag;
  // A slash would put the files in another directory: "a/b\c" becomes "a_b_c".
  std::string file = ReplaceAll(ReplaceAll(tag, "/", "_"), "\\", "_");
  if (ReadText("lowercase_filename", "1") == "1") file = LowerCase(file);
  rec.FileName = file;
  rec.Path = Config.MsgsPath.Str();
  rec.NetType = ntEchoMail;
  std::memcpy(rec.DisplayColors, Config.MsgColors, sizeof rec.DisplayColors);
  rec.Origin = Config.Origin.Str();
  rec.NetAddrIndex = static_cast<uint8_t>(aka);
  rec.HeaderFile = ReadText("header", "msghead");
  rec.ReadTemplate = ReadText("read_template", "ansimrd");
  rec.IndexTemplate = ReadText("index_template", "ansimlst");
  rec.MaxMsgs = static_cast<uint16_t>(ReadNumber("max_msgs", 500, 65535));
  rec.MaxMsgsAge = static_cast<uint16_t>(ReadNumber("max_msgs_age", 365, 65535));
  rec.NewScan = static_cast<uint8_t>(ReadNumber("new_scan", 1, 255));
  rec.QwkScan = static_cast<uint8_t>(ReadNumber("qwk_scan", 1, 255));

  // An aka outside 1 to kMaxAkas gives an empty address instead of reading past the array.
  std::string addr = aka >= 1 && aka <= kMaxAkas ? AddrToStr(Config.NetAddress[aka - 1]) : "";
  rec.AcsList = ReadCreateKey(addr, "acs_list", "");
  rec.AcsRead = ReadCreateKey(addr, "acs_read", "");
  rec.AcsPost = ReadCreateKey(addr, "acs_post", "");
  rec.AcsNews = ReadCreateKey(addr, "acs_news", "");
  rec.AcsSysop = ReadCreateKey(addr, "acs_sysop", "s255");
  if (ReadCreateKey(addr, "use_realname", "0") == "1") rec.Flags |= mbfUseRealName;
  if (ReadText("use_autosig", "1") == "1") rec.Flags |= mbfUseAutoSig;
  if (ReadText("kill_kludge", "1") == "1") rec.Flags |= mbfKillKludge;
  return true;
}

// The raw tag and the record's own name can differ, through replaced slashes or lowercasing, so
// both are tried.
bool AreaFilesExist(const TMsgBaseRec& rec, const std::string& tag) {
  std::string dir = Config.MsgsPath.Str();
  return FileExist(FindFileCaseless(dir + tag + ".jhr")) ||
         FileExist(FindFileCaseless(MsgBasePath(rec) + ".jhr"));
}

}  // namespace kelvo
