/*
 * Splits path names as plain text and answers questions about files by asking the environment. The
 * splitters rest on LastSep and ExtDot, which give a position or npos and touch no disk.
 * Existence, size and time tests read a FileInfo through InfoOf, while NameTaken and
 * IsRegularNoLink look at the name itself without following a link. The file operations reduce an
 * I/O code to true or false, so the reason for a failure is not passed on.
 */
#include "common/paths.h"

#include <algorithm>

#include "common/file_access.h"
#include "common/strings.h"

namespace kelvo {

namespace {

// Position of the last separator, npos when there is none.
size_t LastSep(std::string_view name) {
  for (size_t i = name.size(); i > 0; i--) {
    if (IsPathSep(name[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// Position of the extension's dot in the file part, npos when there is none.
size_t ExtDot(std::string_view name) {
  size_t sep = LastSep(name);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  // A dot before the last separator belongs to a directory: in "/x.d/readme" the dot is at 2 and
  // the separator at 4, so there is no extension.
  if (sep != std::string_view::npos && dot < sep) return std::string_view::npos;
  return dot;
}

// The code of the call is dropped; callers learn of a failure only from the fields of the result.
FileInfo InfoOf(const std::string& name) {
  FileInfo info;
  CurrentEnv()->GetFileInfo(name, &info);
  return info;
}

}  // namespace

bool NameTaken(const std::string& name) {
  FileInfo info;
  return CurrentEnv()->GetFileInfo(name, &info, false) == kIoOk;
}

bool IsPathSep(char c) { return c == '/' || c == '\\'; }

std::string DirSlash(std::string_view dir) {
  std::string s(dir);
  if (!s.empty() && !IsPathSep(s.back())) s += kPathSep;
  return s;
}

std::string JustPath(std::string_view name) {
  size_t sep = LastSep(name);
  return sep == std::string_view::npos ? std::string() : std::string(name.substr(0, sep + 1));
}

std::string JustFile(std::string_view name) {
  size_t sep = LastSep(name);
  return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

std::string JustExt(std::string_view name) {
  size_t dot = ExtDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string StripExt(std::string_view name) {
  size_t dot = ExtDot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string ParentDir(std::string_view dir) {
  size_t end = dir.size();
  while (end > 0 && IsPathSep(dir[end - 1])) end--;
  // Nothing but separators, or nothing at all: the first character is kept, so "//" gives "/" and
  // "" stays "".
  if (end == 0) return std::string(dir.substr(0, dir.empty() ? 0 : 1));
  return JustPath(dir.substr(0, end));
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // As unsigned, bytes above 127 are not mistaken for control characters where char is signed.
    unsigned char u = static_cast<unsigned char>(c);
    if (IsPathSep(c) || c == ':' || u < 32 || u == 127) return false;
  }
  return true;
}

bool FileExist(const std::string& name) { return InfoOf(name).is_regular; }

bool IsRegularNoLink(const std::string& name) {
  FileInfo info;
  return CurrentEnv()->GetFileInfo(name, &info, false) == kIoOk && info.exists &&
         info.is_regular && !info.is_symlink;
}

bool DirExists(const std::string& name) { return InfoOf(name).is_dir; }

int64_t FileSizeOf(const std::string& name) {
  FileInfo info = InfoOf(name);
  return info.is_regular ? info.size : 0;
}

int64_t FileTimeOf(const std::string& name) {
  FileInfo info = InfoOf(name);
  return info.exists ? info.mtime : 0;
}

std::string FindFileCaseless(const std::string& name) {
  return CurrentEnv()->FindName(name).Name;
}

std::string FindDirCaseless(const std::string& name) {
  const std::string dir = JustPath(name);
  return dir.empty() ? name : FindFileCaseless(dir) + JustFile(name);
}

bool SameFile(const std::string& a, const std::string& b) {
  FileInfo fa, fb;
  Env* env = CurrentEnv();
  // Inode numbers are unique only within one file system, so the device must match too.
  return env->GetFileInfo(a, &fa) == kIoOk && env->GetFileInfo(b, &fb) == kIoOk &&
         fa.device == fb.device && fa.inode == fb.inode;
}

bool DeleteFile(const std::string& name) { return CurrentEnv()->DeleteFile(name) == kIoOk; }

bool RenameFile(const std::string& from, const std::string& to) {
  // rename() replaces the target atomically: deleting it first would only
  // open a window in which neither file exists.
  return CurrentEnv()->RenameFile(from, to) == kIoOk;
}

bool MoveFile(const std::string& from, const std::string& to) {
  int rc = CurrentEnv()->RenameFile(from, to);
  if (rc == kIoOk) return true;
  // Only a move across file systems is worth a copy; other errors are final. The source goes only
  // after a complete copy, and if deleting it fails the result is false with both files present.
  if (rc != kIoNotSameDevice) return false;
  if (!CopyFile(from, to, true)) return false;
  return DeleteFile(from);
}

bool MakePath(const std::string& dir) {
  if (dir.empty()) return true;
  // Each separator after the first character ends a level, and so does the end of the text: "/a/b"
  // tries "/a", then "/a/b". Starting at 1 keeps the leading "/" from yielding an empty level.
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != kPathSep) continue;
    std::string level = dir.substr(0, i);
    // Whether the path is there in the end is what counts (below).
    if (!DirExists(level)) (void)CurrentEnv()->CreateDir(level);
  }
  return DirExists(dir);
}

void CleanDirectory(const std::string& dir, const std::string& keep) {
  if (dir.empty()) return;
  const std::string prefix = DirSlash(dir);
  // The listing is complete before the first deletion, so deleting does not disturb the walk.
  for (const DirEntry& e : ListDirectory(dir)) {
    if (!e.is_regular || e.hidden) continue;
    if (!keep.empty() && SameText(e.name, keep)) continue;
    // One that stays is written over or checked by whoever uses its name
    // next: nothing of ours trusts a file of the scratch directory it did
    // not make in this run.
    (void)CurrentEnv()->DeleteFile(prefix + e.name);
  }
}

std::vector<DirEntry> ListDirectory(const std::string& dir) {
  std::vector<DirEntry> entries;
  // A listing that failed part way is emptied, so callers never work on half a directory.
  if (CurrentEnv()->ListDir(dir, &entries) != kIoOk) entries.clear();
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string FreeFileName(const std::string& dir, const std::string& stem,
                         const std::string& ext) {
  const std::string prefix = DirSlash(dir);
  const std::string suffix = ext.empty() ? std::string() : "." + ext;
  std::string name = prefix + stem + suffix;
  // Anything bearing the name counts as taken, directories and links included. The name tested is
  // one number behind i, so the last one tried is stem99999. Nothing is created here.
  for (int i = 1; NameTaken(name); i++) {
    if (i > 99999) return std::string();
    name = prefix + stem + std::to_string(i) + suffix;
  }
  return name;
}

}  // namespace kelvo
