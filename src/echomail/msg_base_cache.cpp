#include "echomail/msg_base_cache.h"

#include "common/strings.h"
#include "data/link_file.h"
#include "data/record_file.h"
#include "msgbase/open_base.h"
#include "common/file_access.h"

namespace kelvo {

bool TMsgBaseCache::LoadList() {
  ByTag.clear();
  ListLoaded = VisitRecords<TMsgBaseRec>(MsgBasesFileName(), 16384,
                                         [&](const TMsgBaseRec& r, int64_t) {
                                           std::string tag = UpperCase(r.EchoTag.Str());
                                           // the first record of a tag wins
                                           if (!tag.empty()) ByTag.emplace(tag, r);
                                           return true;
                                         }) != TListRead::kFailed;
  if (!ListLoaded) ByTag.clear();
  return ListLoaded;
}

TFound TMsgBaseCache::FindByTag(const std::string& tag, TMsgBaseRec& rec) {
  if (tag.empty()) return TFound::kNone;
  if (!ListLoaded && !LoadList()) return TFound::kFailed;
  auto it = ByTag.find(tag);
  if (it == ByTag.end()) return TFound::kNone;
  rec = it->second;
  return TFound::kFound;
}

void TMsgBaseCache::Added(const TMsgBaseRec& rec) {
  if (!ListLoaded && !LoadList()) return;
  std::string tag = UpperCase(rec.EchoTag.Str());
  if (!tag.empty()) ByTag.emplace(tag, rec);
  LinkFiles.erase(MsgBasePath(rec));
}

TJamBase* TMsgBaseCache::Open(const TMsgBaseRec& base, TResult* why) {
  std::string path = MsgBasePath(base);
  auto it = ByPath.find(path);
  if (it != ByPath.end()) {
    Lru.splice(Lru.begin(), Lru, it->second);
    return Lru.front().Jam.get();
  }
  if (FailedPaths.count(path)) {
    if (why) *why = TResult::Fail(kIoNotOpen, "use message base", path + " (it failed before)");
    return nullptr;
  }
  std::unique_ptr<TJamBase> jam = OpenOrCreateBase(base);
  if (!jam) {
    FailedPaths.insert(path);
    if (why) *why = TResult::Fail(LastFileError, "open message base", path);
    return nullptr;
  }
  while (Lru.size() >= MaxOpen) {
    // Only bases without a lock are closed to make room: the import gives
    // the locks back before it opens more bases than are kept.
    TResult unlocked = Unlock(Lru.back());
    Lru.back().Jam->CloseBase();
    ByPath.erase(Lru.back().Path);
    Lru.pop_back();
    EvictFailure.Also(std::move(unlocked));
  }
  Lru.push_front(OpenBase{path, std::move(jam)});
  ByPath[path] = Lru.begin();
  return Lru.front().Jam.get();
}

TJamBase* TMsgBaseCache::OpenLocked(const TMsgBaseRec& base, TResult* why) {
  TJamBase* jam = Open(base, why);
  if (!jam) return nullptr;
  OpenBase& b = Lru.front();
  if (b.Locked) return jam;
  const TResult locked = jam->LockHeader();
  if (!locked) {
    *why = TResult::Fail(locked.Code(), "lock message base", b.Path);
    (void)Fail(base);  // nothing was written under a lock not taken
    return nullptr;
  }
  b.Locked = true;
  (void)jam->SetDeferAppends(true);  // nothing to flush when it starts
  return jam;
}

TResult TMsgBaseCache::Unlock(OpenBase& b) {
  if (!b.Locked) return TResult();
  b.Locked = false;
  // The import flushes before it unlocks; a save that waits still is
  // written now, and its failure returned.
  const TResult flushed = b.Jam->SetDeferAppends(false);
  if (!flushed) {
    TResult lost = TResult::Fail(flushed.Code(), "write message base", b.Path);
    (void)b.Jam->UnlockHeader();  // the header info counts what is there
    return lost;
  }
  const TResult unlocked = b.Jam->UnlockHeader();
  if (unlocked) return TResult();
  return TResult::Fail(unlocked.Code(), "write the header info of message base", b.Path);
}

TResult TMsgBaseCache::UnlockAll() {
  TResult r = std::move(EvictFailure);
  EvictFailure = TResult();
  for (OpenBase& b : Lru) r.Also(Unlock(b));
  return r;
}

std::vector<TMsgBaseCache::TFlushFailure> TMsgBaseCache::FlushAll() {
  std::vector<TFlushFailure> failed;
  for (OpenBase& b : Lru) {
    if (b.Jam->DeferredBytes() == 0) continue;
    const TResult flushed = b.Jam->FlushAppends();
    if (flushed) continue;
    failed.push_back({b.Path, b.Jam->FirstUnlandedNumber(),
                      TResult::Fail(flushed.Code(), "write message base", b.Path)});
  }
  return failed;
}

void TMsgBaseCache::DiscardAll() {
  for (OpenBase& b : Lru) b.Jam->DiscardAppends();
}

TResult TMsgBaseCache::WriteHeaders() {
  TResult r;
  for (OpenBase& b : Lru) {
    if (!b.Locked) continue;
    const TResult written = b.Jam->WriteLockedHeaderInfo();
    if (!written) r.Also(TResult::Fail(written.Code(), "write the header info of message base", b.Path));
  }
  return r;
}

bool TMsgBaseCache::WouldClose(const TMsgBaseRec& base) const {
  return Lru.size() >= MaxOpen && ByPath.find(MsgBasePath(base)) == ByPath.end();
}

TResult TMsgBaseCache::Fail(const TMsgBaseRec& base) { return FailPath(MsgBasePath(base)); }

TResult TMsgBaseCache::FailPath(const std::string& path) {
  FailedPaths.insert(path);
  auto it = ByPath.find(path);
  if (it == ByPath.end()) return TResult();
  TResult r = Unlock(*it->second);
  it->second->Jam->CloseBase();
  Lru.erase(it->second);
  ByPath.erase(it);
  return r;
}

bool TMsgBaseCache::Failed(const TMsgBaseRec& base) const {
  return FailedPaths.count(MsgBasePath(base)) != 0;
}

// Kept by the base's path, so that its link file is looked up on the disk
// (in any case) once, not at every message.
const std::vector<int32_t>& TMsgBaseCache::Links(const TMsgBaseRec& base) {
  std::string path = MsgBasePath(base);
  auto it = LinkFiles.find(path);
  if (it == LinkFiles.end()) it = LinkFiles.emplace(std::move(path), ReadLinks(LinkFileName(base))).first;
  return it->second;
}

TResult TMsgBaseCache::CloseAll() {
  TResult r = UnlockAll();
  for (OpenBase& b : Lru) b.Jam->CloseBase();
  Lru.clear();
  ByPath.clear();
  return r;
}

TMsgBaseCache::~TMsgBaseCache() {
  for (OpenBase& b : Lru) {
    // Not closed by the owner: nothing kept in memory is written now, and
    // the close drops the lock.
    b.Jam->DiscardAppends();
    b.Jam->CloseBase();
  }
}

}  // namespace kelvo
