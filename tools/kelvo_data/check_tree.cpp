/*
 * Finds and loads the system configuration, then answers lookups of the files and directories
 * around it. Load changes the global Config and the tree's own names only after the path, size and
 * version checks have passed, so a failed Load leaves them as they were. Find works on the
 * listings that List keeps from its first reading of a directory, while IsFile, IsDir and Size ask
 * the environment afresh on each call.
 */
#include "check_tree.h"

#include <cstring>

#include "common/paths.h"
#include "common/strings.h"

namespace kelvo::data_tool {

bool TCheckTree::Load(const std::string& where, std::string* error) {
  Env* env = CurrentEnv();
  std::string name;
  if (where.empty()) {
    name = kConfigFileName;
    if (!IsFile(name)) {
      std::string dir = env->GetEnvVar(kConfigEnvVar);
      if (!dir.empty()) name = DirSlash(dir) + kConfigFileName;
    }
  } else {
    name = IsDir(where) ? DirSlash(where) + kConfigFileName : where;
  }
  if (!name.empty() && name[0] != '/') name = DirSlash(env->GetCurrentDir()) + name;
  // "check ." names the tree as the configuration's own paths do, so that
  // the table shows its files below it.
  for (size_t at; (at = name.find("/./")) != std::string::npos;) name.erase(at, 2);
  std::string bytes;
  if (!ReadPlainFile(name, &bytes)) {
    *error = "no system configuration " + name + " (name the BBS directory or its " +
             kConfigFileName + ")";
    return false;
  }
  // A longer file is accepted; only its first record's worth of bytes is copied below.
  if (bytes.size() < sizeof(TSystemConfigRec)) {
    *error = name + " holds " + IntToStr(static_cast<int64_t>(bytes.size())) +
             " bytes, less than one " + IntToStr(sizeof(TSystemConfigRec)) + "-byte record";
    return false;
  }
  TSystemConfigRec rec;
  std::memcpy(&rec, bytes.data(), sizeof rec);
  if (rec.Version.Str() != kConfigVersion) {
    *error = name + " is of version \"" + rec.Version.Str() + "\", not \"" + kConfigVersion + "\"";
    return false;
  }
  Config = rec;
  ConfigFile = name;
  RootDir = JustPath(name);
  return true;
}

// The reference stays good while further directories are listed, because a std::map does not move
// its elements on insertion.
const std::vector<DirEntry>& TCheckTree::List(const std::string& dir) {
  std::string key = DirSlash(dir);
  auto it = Dirs.find(key);
  if (it == Dirs.end()) it = Dirs.emplace(key, ListDirectory(key)).first;
  return it->second;
}

bool TCheckTree::IsFile(const std::string& name) {
  FileInfo info;
  return CurrentEnv()->GetFileInfo(name, &info) == kIoOk && info.is_regular;
}

bool TCheckTree::IsDir(const std::string& dir) {
  FileInfo info;
  return !dir.empty() && CurrentEnv()->GetFileInfo(dir, &info) == kIoOk && info.is_dir;
}

int64_t TCheckTree::Size(const std::string& name) {
  FileInfo info;
  if (name.empty() || CurrentEnv()->GetFileInfo(name, &info) != kIoOk || !info.is_regular) {
    return -1;
  }
  return info.size;
}

// With NEWS.TXT and news.txt there and News.txt wanted, the first one listed is returned and the
// other goes into *others. With an exact match, both variants go there.
std::string TCheckTree::Find(const std::string& name, std::vector<std::string>* others) {
  others->clear();
  const std::string dir = JustPath(name);
  const std::string file = JustFile(name);
  std::string found;
  if (file.empty()) return found;
  bool exact = false;
  // A bare name is looked up in "./", but results are built from the empty dir, so they carry no
  // "./" that would make them differ from name.
  for (const DirEntry& e : List(dir.empty() ? "./" : dir)) {
    if (!e.is_regular || !SameText(e.name, file)) continue;
    if (e.name == file) {
      exact = true;
    } else {
      others->push_back(dir + e.name);
    }
  }
  if (exact) return name;
  if (others->empty()) return found;
  found = others->front();
  others->erase(others->begin());
  return found;
}

std::string TCheckTree::Locate(TCheckReport& report, const std::string& name) {
  std::vector<std::string> others;
  std::string found = Find(name, &others);
  if (found.empty()) return found;
  if (found != name) {
    report.Add(name, "not there in this spelling; found only as " + JustFile(found));
  }
  for (const std::string& other : others) {
    report.Add(found, "also there as " + JustFile(other) +
                          ": names that differ only in case (which one is meant?)");
  }
  return found;
}

}  // namespace kelvo::data_tool
