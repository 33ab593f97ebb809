/*
 * Fills TTicSettings from the file toss section of the INI in two passes. The first reads the
 * general keys, falling back on the struct's own defaults for most of them. The second runs only
 * with a prefix and lets prefixed keys override the replace flag, the bad directory and the access
 * strings. Without an INI file, Str and Bool return the default they are given.
 */
#include "filebase/tic_settings.h"

#include "common/paths.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"

namespace kelvo {

// The position here is the index into Acs, so the order must match what users of that array
// expect.
const char* const kAcsKeys[kAcsKeyCount] = {"acs_list",   "acs_ftp",   "acs_download",
                                            "acs_upload", "acs_hatch", "acs_sysop"};

namespace {

std::string Str(const std::string& key, const std::string& def, size_t max = 255) {
  if (IniFile == nullptr) return def;
  return IniFile->ReadString(kFileTossSection, key, def).substr(0, max);
}

bool Bool(const std::string& key, bool def) {
  return IniFile == nullptr ? def : IniFile->ReadBoolean(kFileTossSection, key, def);
}

// A directory the INI names, as the disk spells it, with its separator.
std::string DiskDir(const std::string& dir) { return dir.empty() ? dir : FindFileCaseless(DirSlash(dir)); }

}  // namespace

void LoadTicSettings(const std::string& prefix, TTicSettings& s) {
  const TTicSettings defaults;
  s.BadDir = DiskDir(Str("bad_dir", ""));
  s.UnsecureDir = Bool("unsecure_dir", defaults.UnsecureDir);
  s.CheckSize = Bool("check_size", defaults.CheckSize);
  s.CheckCrc = Bool("check_crc", defaults.CheckCrc);
  s.AllowUnsecure = Bool("allow_unsecure", defaults.AllowUnsecure);
  s.AllowReplace = Bool("allow_replace", defaults.AllowReplace);
  s.DirPrefix = FindDirCaseless(Str("dir_prefix", "", 120));
  s.AutoCreate = Bool("auto_create", defaults.AutoCreate);
  s.NewScan = Str("new_scan", defaults.NewScan);
  s.DispFile = Str("dispfile", defaults.DispFile);
  s.Template = Str("template", defaults.Template);
  s.FreeFiles = Str("free_files", defaults.FreeFiles);
  s.ShowUploader = Str("show_uploader", defaults.ShowUploader);
  for (int i = 0; i < kAcsKeyCount; ++i) s.Acs[i] = Str(kAcsKeys[i], defaults.Acs[i]);
  s.Uploader = Str("uploader", defaults.Uploader, 30);
  s.NoDesc = Str("no_desc", defaults.NoDesc);
  if (prefix.empty()) return;

  // The value from the first pass serves as the default, so a missing prefixed key leaves the
  // general setting in force.
  s.AllowReplace = Bool(prefix + "allow_replace", s.AllowReplace);
  std::string bad = DiskDir(Str(prefix + "bad_dir", ""));
  // An override counts only if its directory exists; otherwise the general one stays, which is
  // itself not checked here.
  if (!bad.empty() && DirExists(bad)) s.BadDir = bad;
  for (int i = 0; i < kAcsKeyCount; ++i) s.Acs[i] = Str(prefix + kAcsKeys[i], s.Acs[i]);
}

}  // namespace kelvo
