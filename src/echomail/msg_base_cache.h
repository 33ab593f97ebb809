// TMsgBaseCache keeps what the echomail import would otherwise read again
// for every message: the records of "mbases.dat" by echo tag, the link
// files of the bases, and the JAM bases themselves, open. At most
// kMaxOpenBases bases stay open; the one used longest ago is closed when
// another is needed. Each base is open once, so the header-info lock of
// one instance is never dropped by another closing the same files.
//
// An open base still sees what other programs write: its header info is
// reread whenever its lock is taken. While the import stores a packet, it
// keeps the lock of each base it writes to (OpenLocked) and gives them all
// back together (UnlockAll): the messages go in one after the other as
// ever, but the header info is read and written once per base and packet
// instead of once per message. Nothing else of this process may open such
// a base meanwhile, since closing any descriptor of a file drops the
// process's locks on it. A locked base keeps what is saved into it in
// memory (TJamBase::SetDeferAppends) until FlushAll writes it out (or
// DiscardAll drops it), so that the import's journal can name a batch of
// stores before any reaches a base.
//
// The cache logs nothing of the bases' failures: it returns them to the
// import, which decides what each means for the mail and logs it once.
#ifndef KELVO_ECHOMAIL_MSG_BASE_CACHE_H_
#define KELVO_ECHOMAIL_MSG_BASE_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/result.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "msgbase/jam_base.h"

namespace kelvo {

constexpr size_t kMaxOpenBases = 64;

class TMsgBaseCache {
 public:
  explicit TMsgBaseCache(size_t max_open = kMaxOpenBases) : MaxOpen(max_open ? max_open : 1) {}
  TMsgBaseCache(const TMsgBaseCache&) = delete;
  TMsgBaseCache& operator=(const TMsgBaseCache&) = delete;
  // The owner closes the cache (CloseAll) and handles what that returns;
  // whatever is still open then is closed without a word.
  ~TMsgBaseCache();

  // The first record whose EchoTag, upper-cased, equals tag (given
  // upper-cased); an empty tag names no base. "mbases.dat" is read at the
  // first lookup, and again at the next one when it could not be read
  // (kFailed: no area may be taken for unknown then).
  TFound FindByTag(const std::string& tag, TMsgBaseRec& rec);
  // A base this run appended to "mbases.dat".
  void Added(const TMsgBaseRec& rec);

  // The open base of the record, opened (or created) when it is not; null
  // (with the reason in *why when given) when that fails. A base that
  // failed once in this run is not tried again.
  TJamBase* Open(const TMsgBaseRec& base, TResult* why = nullptr);
  // The open base with its header lock taken (once, until UnlockAll);
  // null when it cannot be opened or locked (it is then failed).
  TJamBase* OpenLocked(const TMsgBaseRec& base, TResult* why);
  // Writes back the header info of every base locked and releases them;
  // the first failure.
  TResult UnlockAll();
  // A base whose deferred saves could not all be written.
  struct TFlushFailure {
    std::string Path;
    int64_t FirstUnlanded = 0;  // the saves from this number on are not in it
    TResult Why;
  };
  // Writes out what the locked bases keep in memory.
  std::vector<TFlushFailure> FlushAll();
  // Drops what the locked bases keep in memory, unwritten.
  void DiscardAll();
  // Writes the header info of every locked base whose counters changed,
  // keeping the locks; the first failure.
  TResult WriteHeaders();
  // Opening the base would close another (to keep at most max_open).
  bool WouldClose(const TMsgBaseRec& base) const;
  // A base whose save failed: closed (its header info written, the result
  // returned), and not used again in this run.
  TResult Fail(const TMsgBaseRec& base);
  TResult FailPath(const std::string& path);
  bool Failed(const TMsgBaseRec& base) const;

  // The node indexes of the base's link file, read once.
  const std::vector<int32_t>& Links(const TMsgBaseRec& base);
  // Link files were changed (AreaFix, a new area): read them again.
  void ForgetLinks() { LinkFiles.clear(); }

  // Closes every base (writing the header info of the locked ones); the
  // first failure.
  TResult CloseAll();
  size_t OpenCount() const { return Lru.size(); }

 private:
  struct OpenBase {
    std::string Path;
    std::unique_ptr<TJamBase> Jam;
    bool Locked = false;
  };
  TResult Unlock(OpenBase& b);
  bool LoadList();

  size_t MaxOpen;
  bool ListLoaded = false;
  std::unordered_map<std::string, TMsgBaseRec> ByTag;
  std::list<OpenBase> Lru;  // most recently used first
  std::unordered_map<std::string, std::list<OpenBase>::iterator> ByPath;
  std::unordered_set<std::string> FailedPaths;
  std::unordered_map<std::string, std::vector<int32_t>> LinkFiles;  // by MsgBasePath
  // A header info that could not be written when its base was closed to
  // make room; UnlockAll returns it.
  TResult EvictFailure;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_MSG_BASE_CACHE_H_
