/*
 * Reads and edits lists of 32-bit node numbers, with a process-wide cache in front of whole-list
 * reads. ReadLinkList answers from the cache while the file on disk still matches what was noted
 * at the last read; LookupLink scans the file itself and bypasses the cache. AddLink and
 * RemoveLink drop the cached list before they touch the file. The overloads that take a base only
 * work out the file name.
 */
#include "data/link_file.h"

#include <map>

#include "common/file_access.h"
#include "common/paths.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "platform/env.h"

namespace kelvo {

std::string LinkFileName(const TMsgBaseRec& base) {
  return FindFileCaseless(MsgBasePath(base) + ".lnk");
}

std::string LinkFileName(const TFileBaseRec& base) {
  return DataFileName(base.FileName.Str() + ".lnk");
}

namespace {

struct TReadLinks {
  FileInfo Info;
  std::vector<int32_t> Links;
};

std::map<std::string, TReadLinks>& LinkCache() {
  static std::map<std::string, TReadLinks> cache;
  return cache;
}

// Inode and device tell apart a file that was replaced by another of the same size and time.
bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.size == b.size && a.mtime == b.mtime && a.inode == b.inode && a.device == b.device;
}

}  // namespace

std::vector<int32_t> ReadLinks(const std::string& link_file) {
  std::vector<int32_t> links;
  ReadLinkList(link_file, &links);
  return links;
}

bool ReadLinkList(const std::string& link_file, std::vector<int32_t>* out) {
  FileInfo info;
  // Taken before the read: if the file changes in between, the cache holds the older details and
  // the next call reads again.
  bool plain = CurrentEnv()->GetFileInfo(link_file, &info) == kIoOk && info.is_regular;
  std::map<std::string, TReadLinks>& cache = LinkCache();
  auto it = cache.find(link_file);
  if (plain && it != cache.end() && SameFile(it->second.Info, info)) {
    *out = it->second.Links;
    return true;
  }
  std::vector<int32_t>& links = *out;
  if (!ReadListRecords(link_file, &links)) {
    if (it != cache.end()) cache.erase(it);
    return false;
  }
  // Only a file that has been left alone for a while is kept: a change made
  // later gets a later time than the one kept, whatever the clock's tick.
  int64_t now = CurrentEnv()->UnixNow();
  // With now at 1000, a file stamped 998 is kept and one stamped 999 is not.
  if (plain && info.mtime <= now - 2) {
    cache[link_file] = TReadLinks{info, links};
  } else if (it != cache.end()) {
    cache.erase(it);
  }
  return true;
}

TFound LookupLink(const std::string& link_file, int32_t node) {
  return FindRecord<int32_t>(link_file, [&](int32_t i) { return i == node; });
}

bool IsLinked(const std::string& link_file, int32_t node) {
  return LookupLink(link_file, node) == TFound::kFound;
}
bool IsLinked(const TMsgBaseRec& base, int32_t node) { return IsLinked(LinkFileName(base), node); }
bool IsLinked(const TFileBaseRec& base, int32_t node) { return IsLinked(LinkFileName(base), node); }

bool AddLink(const std::string& link_file, int32_t node) {
  LinkCache().erase(link_file);
  if (IsLinked(link_file, node)) return true;
  return AppendRecord(link_file, &node, sizeof node);
}
bool AddLink(const TMsgBaseRec& base, int32_t node) { return AddLink(LinkFileName(base), node); }
bool AddLink(const TFileBaseRec& base, int32_t node) { return AddLink(LinkFileName(base), node); }

bool RemoveLink(const std::string& link_file, int32_t node) {
  LinkCache().erase(link_file);
  TSharedFile file(link_file);
  // A missing file has no link to remove, so that counts as success; one that exists but does not
  // open is a failure.
  if (!ResetShared(file, sizeof node, kShareFull)) return !FileExist(link_file);
  int64_t n = 0;
  int32_t index = 0;
  bool found = false;
  while (!found && ReadRecordShared(file, &index)) {
    // Ends as the 1-based number of the match: in the list 5, 7, 9, node 7 stops the loop at n =
    // 2.
    ++n;
    found = index == node;
  }
  bool ok = true;
  if (found) {
    int64_t before = 0, after = 0;
    // Success also needs the file to be exactly one record shorter, such as 12 bytes before and 8
    // after.
    ok = file.Handle->Size(&before) == kIoOk && DeleteRecordAt(file, n, sizeof node) &&
         file.Handle->Size(&after) == kIoOk && after == before - 4;
  }
  // Close stands first so that it runs even when the removal failed.
  return file.Close() == kIoOk && ok;
}
bool RemoveLink(const TMsgBaseRec& base, int32_t node) {
  return RemoveLink(LinkFileName(base), node);
}
bool RemoveLink(const TFileBaseRec& base, int32_t node) {
  return RemoveLink(LinkFileName(base), node);
}

}  // namespace kelvo
