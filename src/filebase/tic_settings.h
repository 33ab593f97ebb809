// The settings of the file echo toss (INI section "FileToss"), with the
// overrides a sysop may give for one sending node under its address text and
// an underscore ("21:1/100_allow_replace").
#ifndef KELVO_FILEBASE_TIC_SETTINGS_H_
#define KELVO_FILEBASE_TIC_SETTINGS_H_

#include <string>

namespace kelvo {

constexpr const char* kFileTossSection = "FileToss";
constexpr int kAcsKeyCount = 6;
// acs_list, acs_ftp, acs_download, acs_upload, acs_hatch, acs_sysop.
extern const char* const kAcsKeys[kAcsKeyCount];

struct TTicSettings {
  std::string BadDir;  // empty, or ending in "/"
  bool UnsecureDir = false;
  bool CheckSize = true;
  bool CheckCrc = true;
  bool AllowUnsecure = false;
  bool AllowReplace = false;
  std::string DirPrefix;
  bool AutoCreate = true;
  std::string NewScan = "1";
  std::string DispFile;
  std::string Template = "ansiflst";
  std::string FreeFiles = "0";
  std::string ShowUploader = "1";
  std::string Acs[kAcsKeyCount] = {"", "", "", "", "", "s255"};
  std::string Uploader = "Pelmar";
  std::string NoDesc = "None";
};

// Reads the plain keys through IniFile (the defaults when there is none);
// with a prefix (address text + "_"), that sender's overrides on top.
void LoadTicSettings(const std::string& prefix, TTicSettings& settings);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_SETTINGS_H_
