#include "echomail/msg_base_cache.h"

#include "common/strings.h"
#include "data/link_file.h"
#include "data/record_file.h"
#include "msgbase/open_base.h"
#include "runner/status.h"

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
  LinkFiles.erase(LinkFileName(rec));
}

TJamBase* TMsgBaseCache::Open(const TMsgBaseRec& base) {
  std::string path = MsgBasePath(base);
  auto it = ByPath.find(path);
  if (it != ByPath.end()) {
    Lru.splice(Lru.begin(), Lru, it->second);
    return Lru.front().Jam.get();
  }
  if (FailedPaths.count(path)) return nullptr;
  std::unique_ptr<TJamBase> jam = OpenOrCreateBase(base);
  if (!jam) {
    FailedPaths.insert(path);
    return nullptr;
  }
  while (Lru.size() >= MaxOpen) {
    Unlock(Lru.back());
    Lru.back().Jam->CloseBase();
    ByPath.erase(Lru.back().Path);
    Lru.pop_back();
  }
  Lru.push_front(OpenBase{path, std::move(jam)});
  ByPath[path] = Lru.begin();
  return Lru.front().Jam.get();
}

TJamBase* TMsgBaseCache::OpenLocked(const TMsgBaseRec& base) {
  TJamBase* jam = Open(base);
  if (!jam) return nullptr;
  OpenBase& b = Lru.front();
  if (b.Locked) return jam;
  if (!jam->LockHeader()) {
    WriteLog(1, '!', "  Cannot lock message base " + b.Path);
    Fail(base);
    return nullptr;
  }
  b.Locked = true;
  jam->SetDeferAppends(true);
  return jam;
}

bool TMsgBaseCache::Unlock(OpenBase& b) {
  if (!b.Locked) return true;
  b.Locked = false;
  b.Jam->SetDeferAppends(false);
  if (b.Jam->UnlockHeader()) return true;
  WriteLog(1, '!', "  Cannot write the header of message base " + b.Path);
  return false;
}

bool TMsgBaseCache::UnlockAll() {
  bool ok = true;
  for (OpenBase& b : Lru)
    if (!Unlock(b)) ok = false;
  return ok;
}

std::vector<std::pair<std::string, int64_t>> TMsgBaseCache::FlushAll() {
  std::vector<std::pair<std::string, int64_t>> failed;
  for (OpenBase& b : Lru) {
    if (b.Jam->DeferredBytes() == 0 || b.Jam->FlushAppends()) continue;
    WriteLog(1, '!', "  Cannot write message base " + b.Path + " (error " + IntToStr(b.Jam->LastError) + ")");
    failed.emplace_back(b.Path, b.Jam->FirstUnlandedNumber());
  }
  return failed;
}

bool TMsgBaseCache::WriteHeaders() {
  bool ok = true;
  for (OpenBase& b : Lru) {
    if (!b.Locked || b.Jam->WriteLockedHeaderInfo()) continue;
    WriteLog(1, '!', "  Cannot write the header of message base " + b.Path);
    ok = false;
  }
  return ok;
}

bool TMsgBaseCache::WouldClose(const TMsgBaseRec& base) const {
  return Lru.size() >= MaxOpen && ByPath.find(MsgBasePath(base)) == ByPath.end();
}

void TMsgBaseCache::Fail(const TMsgBaseRec& base) { FailPath(MsgBasePath(base)); }

void TMsgBaseCache::FailPath(const std::string& path) {
  FailedPaths.insert(path);
  auto it = ByPath.find(path);
  if (it == ByPath.end()) return;
  Unlock(*it->second);
  it->second->Jam->CloseBase();
  Lru.erase(it->second);
  ByPath.erase(it);
}

bool TMsgBaseCache::Failed(const TMsgBaseRec& base) const {
  return FailedPaths.count(MsgBasePath(base)) != 0;
}

const std::vector<int32_t>& TMsgBaseCache::Links(const TMsgBaseRec& base) {
  std::string name = LinkFileName(base);
  auto it = LinkFiles.find(name);
  if (it == LinkFiles.end()) it = LinkFiles.emplace(name, ReadLinks(name)).first;
  return it->second;
}

void TMsgBaseCache::CloseAll() {
  UnlockAll();
  for (OpenBase& b : Lru) b.Jam->CloseBase();
  Lru.clear();
  ByPath.clear();
}

}  // namespace kelvo
