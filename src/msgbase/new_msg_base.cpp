/*
 * Turns an INI section into a set of defaults, then combines that set with the names of one base
 * and the system configuration into a record. The defaults hold nothing that belongs to a single
 * base, so one set can serve many records. Numbers are brought into the range of their fields
 * while the section is read, and the record is built in memory only, so storing it is up to the
 * caller.
 */
#include "msgbase/new_msg_base.h"

#include <algorithm>
#include <cstring>

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "common/net_address.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"

namespace kelvo {

namespace {

// A number of the INI file as the record stores it: spaces around it are
// ignored, anything that is not a number is 0, and a value past the field
// is held at its limit.
int64_t Number(const std::string& text, int64_t max) {
  // The limit applies before the callers narrow the result: 70000 for a 16-bit field becomes 65535
  // instead of wrapping to 4464, and -5 becomes 0.
  return std::clamp<int64_t>(StrToInt(text), 0, max);
}

}  // namespace

TNewMsgBaseDefaults ReadNewMsgBaseDefaults(const std::string& section) {
  auto get = [&](const char* key, const char* def) {
    // With no INI file loaded, each key takes its default, so the callers still get a complete
    // set.
    return IniFile ? IniFile->ReadString(section, key, def) : std::string(def);
  };
  TNewMsgBaseDefaults d;
  d.AcsList = get("acs_list", "");
  d.AcsRead = get("acs_read", "");
  d.AcsPost = get("acs_post", "");
  d.AcsNews = get("acs_news", "");
  d.AcsSysop = get("acs_sysop", "s255");
  d.HeaderFile = get("header", "msghead");
  d.ReadTemplate = get("read_template", "ansimrd");
  d.IndexTemplate = get("index_template", "ansimlst");
  d.MaxMsgs = static_cast<uint16_t>(Number(get("max_msgs", "500"), 0xFFFF));
  d.MaxMsgsAge = static_cast<uint16_t>(Number(get("max_msgs_age", "365"), 0xFFFF));
  d.NewScan = static_cast<uint8_t>(Number(get("new_scan", "1"), 0xFF));
  d.QwkScan = static_cast<uint8_t>(Number(get("qwk_scan", "1"), 0xFF));
  // A slot of 0 is not stored, which leaves NetAddrIndex at its initial 1.
  if (uint8_t slot = AddressSlotOfText(get("netaddress", ""))) d.NetAddrIndex = slot;
  if (get("use_autosig", "1") == "1") d.Flags |= mbfUseAutoSig;
  if (get("use_realname", "0") == "1") d.Flags |= mbfUseRealName;
  if (get("kill_kludge", "1") == "1") d.Flags |= mbfKillKludge;
  if (get("private_base", "0") == "1") d.Flags |= mbfPrivate;
  return d;
}

TMsgBaseRec NewMsgBaseRecord(const TNewMsgBaseDefaults& d, const TNewMsgBaseNames& names,
                             uint8_t net_type) {
  TMsgBaseRec rec;
  // Zeroing first means that a field not assigned below holds 0, and it must come before the
  // assignments.
  std::memset(&rec, 0, sizeof rec);
  rec.Index = static_cast<uint16_t>(NextMsgBaseIndex());
  rec.Name = names.Name;
  rec.ShortName = names.ShortName;
  rec.NewsGroupName = names.NewsGroupName;
  rec.EchoTag = names.EchoTag;
  rec.FileName = names.FileName;
  rec.Path = names.Path;
  rec.NetType = net_type;
  std::memcpy(rec.DisplayColors, Config.MsgColors, sizeof rec.DisplayColors);
  rec.Origin = Config.Origin.Str();
  rec.AcsList = d.AcsList;
  rec.AcsRead = d.AcsRead;
  rec.AcsPost = d.AcsPost;
  rec.AcsNews = d.AcsNews;
  rec.AcsSysop = d.AcsSysop;
  rec.HeaderFile = d.HeaderFile;
  rec.ReadTemplate = d.ReadTemplate;
  rec.IndexTemplate = d.IndexTemplate;
  rec.MaxMsgs = d.MaxMsgs;
  rec.MaxMsgsAge = d.MaxMsgsAge;
  rec.NewScan = d.NewScan;
  rec.QwkScan = d.QwkScan;
  rec.NetAddrIndex = d.NetAddrIndex;
  rec.Flags = d.Flags;
  return rec;
}

std::string MsgBaseFileNameOf(const std::string& name) {
  // Copy counts characters from 1. Each separator is then replaced by a single character, so the
  // length stays at most 40: "Net/Mail" becomes "Net_Mail".
  std::string file = Copy(name, 1, 40);
  for (char& c : file) {
    if (IsPathSep(c)) c = '_';
  }
  return file;
}

}  // namespace kelvo
