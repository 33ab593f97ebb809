// Path and file routines. Paths use "/" and directory names end in "/";
// the splitting routines also accept "\" as a separator, because names that
// other FTN software writes (TIC files, archive.dat templates) may use it.
// Every call goes through CurrentEnv().
#ifndef KELVO_COMMON_PATHS_H_
#define KELVO_COMMON_PATHS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace kelvo {

constexpr char kPathSep = '/';

bool IsPathSep(char c);                      // "/" or "\"
// Adds a trailing "/" unless a separator is there. An empty name stays
// empty (the current directory), never the root.
std::string DirSlash(std::string_view dir);
std::string JustPath(std::string_view name); // up to and including the last separator
std::string JustFile(std::string_view name); // what follows the last separator
std::string JustExt(std::string_view name);  // after the last "." of the file part, no dot
std::string StripExt(std::string_view name); // cut from the last "." of the file part
// One level up, with its trailing separator: "/a/b/" and "/a/b" give "/a/",
// "a/" gives "", "/" stays "/".
std::string ParentDir(std::string_view dir);
// True for a plain name without any directory part, "..", ":" or control
// characters: safe to join to a directory.
bool IsPlainFileName(std::string_view name);

bool FileExist(const std::string& name);  // a plain file, not a directory
// Anything at all has the name, a dangling symbolic link included.
bool NameTaken(const std::string& name);
// A regular file under this very name, not a symbolic link to one: what an
// archiver unpacked (it may restore links) is used only then.
bool IsRegularNoLink(const std::string& name);
bool DirExists(const std::string& name);
int64_t FileSizeOf(const std::string& name);  // 0 when missing
// Modification time as seconds since 1970; 0 when missing.
int64_t FileTimeOf(const std::string& name);
// The spelling on disk of a name that comes from a record, the INI file, a
// list or another node (Env::FindName): the name itself when it exists,
// else the one entry that matches it regardless of case (directories
// included). When nothing matches (or several do), the name as spelt, in
// its directory as the disk spells it: what a new file is created as.
std::string FindFileCaseless(const std::string& name);
// The same for the directory part of name only; its last part stays as
// given: for a name that is the start of file names (a prefix, a mask).
std::string FindDirCaseless(const std::string& name);
// True when both names exist and are one file (a link or another spelling).
bool SameFile(const std::string& a, const std::string& b);
[[nodiscard]] bool DeleteFile(const std::string& name);
// Renames, replacing any file named to in the same step (so a failed
// rename leaves the old target, and renaming a file to itself keeps it).
// Fails across file systems.
[[nodiscard]] bool RenameFile(const std::string& from, const std::string& to);
// Rename, falling back to copy (keeping the time stamp) and delete when the
// two names are on different file systems.
[[nodiscard]] bool MoveFile(const std::string& from, const std::string& to);
// Creates every missing level; true when dir is a directory afterwards.
[[nodiscard]] bool MakePath(const std::string& dir);
// Deletes every plain file in dir except one named keep (compared ignoring
// case); subdirectories and hidden files stay. An empty dir does nothing.
void CleanDirectory(const std::string& dir, const std::string& keep = "");
// The entries of dir, sorted by name; empty when it cannot be listed.
std::vector<DirEntry> ListDirectory(const std::string& dir);
// dir + a name that nothing in dir has yet: stem.ext, else stem1.ext,
// stem2.ext ... (without ".ext" when ext is empty); empty if none is free.
std::string FreeFileName(const std::string& dir, const std::string& stem,
                         const std::string& ext);

}  // namespace kelvo

#endif  // KELVO_COMMON_PATHS_H_
