// The settings of the echomail import, section "ImportEchoMail" of the INI
// file: what is tossed and how, the forward and twit lists, and the keys a
// message base created for an unknown area takes (some of them given per
// system address, as "2:500/10_acs_read").
#ifndef KELVO_ECHOMAIL_IMPORT_SETTINGS_H_
#define KELVO_ECHOMAIL_IMPORT_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

constexpr const char* kImportSection = "ImportEchoMail";
constexpr int kMaxForwardLines = 50;
constexpr int kMaxTwitLines = 100;

struct TImportSettings {
  bool AutoCreate = false;
  bool StripSeenBy = false;
  int32_t DupeMsgIndex = -1;
  int32_t BadMsgIndex = -1;  // a local base for refused messages; -1: "bad/" beside the inbound
  int32_t DupeDbSize = 32000;
  bool UnsecureDir = false;
  // Threads the toss may use (0: one per core; 1: none besides the main).
  // One by default: reading a packet ahead on a second core does not pay
  // for moving each message's bytes from that core's cache to the other.
  int32_t Threads = 1;
  std::vector<std::string> Forward;  // "name;new name", blanks trimmed, 35 characters
  std::vector<std::string> Twit;     // upper case, blanks trimmed, 35 characters
};

// Reads the section (the defaults when no INI file is open).
TImportSettings ReadImportSettings();

// A key of a base created here: address + "_" + key when that is set,
// otherwise key itself, otherwise def.
std::string ReadCreateKey(const std::string& address, const std::string& key,
                          const std::string& def);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_IMPORT_SETTINGS_H_
