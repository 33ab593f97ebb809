// TJamBase: the files, the header-info lock, the index and seeking, and
// changes to stored messages. Reading is in jam_reader.cpp, composing and
// saving in jam_composer.cpp, last-read records in jam_last_read.cpp.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>

#include "common/jam_lock.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/base_replace.h"

namespace kelvo {
namespace {
// What each write step was doing, as its failure names it.
constexpr std::string_view kCreate = "create message base";
constexpr std::string_view kLock = "lock message base";
constexpr std::string_view kWriteInfo = "write the header info of message base";
constexpr std::string_view kWriteHeader = "write a header of message base";
constexpr std::string_view kDelete = "delete a message of message base";

constexpr int64_t kIndexWindow = 200;  // entries read at once
constexpr int64_t kIndexBefore = 30;   // of them before the wanted one
constexpr size_t kComposeSize = 8000;

}  // namespace

TJamBase::TJamBase()
    : Index(kIndexWindow),
      HeaderBuf(kJamMsgHeaderSize),
      ComposeBuf(kComposeSize),
      ReadBuf(kTextWindow) {}

TJamBase::~TJamBase() {
  DeleteSpill();
  CloseBase();
}

void TJamBase::SetBasePath(std::string_view path) {
  BasePathStr = std::string(path.substr(0, 124));
}

void TJamBase::SetSpillFile(std::string_view name) {
  SpillName = std::string(name.substr(0, 255));
}

// --- opening, creating, closing

bool TJamBase::OpenBase() {
  CloseBase();
  LockCount = 0;
  int finish = FinishBaseReplacement(BasePathStr);
  if (finish != kIoOk) return Fail(finish);
  // The files may be spelt in another case than the record spells the base
  // (a base made by DOS tools); they are used as the disk spells them.
  Jhr.SetName(FindFileCaseless(BasePathStr + ".jhr"));
  Jdt.SetName(FindFileCaseless(BasePathStr + ".jdt"));
  Jdx.SetName(FindFileCaseless(BasePathStr + ".jdx"));
  if (!ResetShared(Jhr.Shared(), 1, kShareFull) || !ResetShared(Jdt.Shared(), 1, kShareFull) ||
      !ResetShared(Jdx.Shared(), 1, kShareFull)) {
    int code = LastFileError;
    CloseBase();
    return Fail(code);
  }
  size_t got = 0;
  int rc = Jhr.ReadAt(0, &Info, sizeof Info, &got);
  if (rc == kIoOk && got != sizeof Info) rc = kIoDiskRead;
  if (rc != kIoOk) {
    CloseBase();
    return Fail(rc);
  }
  // CloseBase above forgot the sizes and windows of what was open before.
  LookAtSize(Jhr);
  LastError = kIoOk;
  return true;
}

void TJamBase::CloseBase() {
  // An owner that defers appends flushes them itself before and looks (the
  // import); here they go out as they can, and a failure counts for the run.
  if (DeferredBytes() > 0) (void)FlushAppends();
  DeferringAppends = false;
  DeleteSpill();
  // Closing the descriptor also drops the record lock, should one be held.
  Jhr.Close();
  Jdt.Close();
  Jdx.Close();
  LockCount = 0;
  RecordLocked = false;
  ForgetWindows();
}

TResult TJamBase::CreateBase() {
  CloseBase();
  TJamHeaderInfo fresh;
  std::memset(&fresh, 0, sizeof fresh);
  std::memcpy(fresh.Signature, "JAM", 4);
  fresh.DateCreated = DateTimeToUnix(GetNow());
  fresh.PasswordCrc = kJamNoCrc;
  fresh.BaseMsgNum = 1;

  // The header info goes last: until it is whole, the base counts as not
  // there (OpenOrCreateBase makes it again), so a crash half way through
  // never leaves a header info without its index, a base no run would
  // open or make anew.
  int rc = kIoOk;
  for (const char* ext : {".jlr", ".jdt", ".jdx"}) {
    TSharedFile f(FindFileCaseless(BasePathStr + ext));
    if (!RewriteShared(f, 1, kShareFull)) return Failed(LastFileError, kCreate);
    rc = f.Close();
    if (rc != kIoOk) return Failed(rc, kCreate);
  }
  TJamFile hdr(FindFileCaseless(BasePathStr + ".jhr"));
  if (!RewriteShared(hdr.Shared(), 1, kShareFull)) return Failed(LastFileError, kCreate);
  rc = hdr.DiskWriteAt(0, &fresh, sizeof fresh);
  int close_rc = hdr.Close();
  if (rc == kIoOk) rc = close_rc;
  if (rc != kIoOk) return Failed(rc, kCreate);
  Info = fresh;
  LastError = kIoOk;
  return TResult();
}

// --- the header-info lock

bool TJamBase::TakeRecordLock() {
  if (!LockJamBase(Jhr.Shared())) return Fail(kJamLockFailed);
  RecordLocked = true;
  return true;
}

TResult TJamBase::LockHeader() {
  if (!Jhr.IsOpen()) return Failed(kIoNotOpen, kLock);
  if (LockCount == 0) {
    Jhr.DropWindow();
    if (!TakeRecordLock()) return Outcome(false, kLock);
    size_t got = 0;
    int rc = Jhr.ReadAt(0, &Info, sizeof Info, &got);
    if (rc == kIoOk && got != sizeof Info) rc = kIoDiskRead;
    if (rc != kIoOk) {
      UnlockJamBase(Jhr.Shared());
      RecordLocked = false;
      SizesExact = false;
      return Failed(rc, kLock);
    }
    if (!InfoWrittenValid || std::memcmp(&Info, &InfoWritten, sizeof Info) != 0) SizesExact = false;
    InfoWrittenInLock = false;
  }
  ++LockCount;
  LastError = kIoOk;
  return TResult();
}

int TJamBase::WriteHeaderInfo() {
  int rc = WriteAt(Jhr, 0, &Info, sizeof Info);
  InfoWrittenValid = rc == kIoOk;
  if (rc == kIoOk) InfoWritten = Info;
  else SizesExact = false;
  return rc;
}

TResult TJamBase::WriteLockedHeaderInfo() {
  if (LockCount == 0) return TResult();
  if (InfoWrittenInLock && std::memcmp(&Info, &InfoWritten, sizeof Info) == 0) return TResult();
  // The header info counts what the flush left in the files either way.
  int flushed = DeferredBytes() == 0 || FlushAppends() ? kIoOk : LastError;
  int rc = WriteHeaderInfo();
  InfoWrittenInLock = rc == kIoOk;
  if (rc == kIoOk) rc = flushed;
  LastError = rc;
  return TResult::Of(rc, kWriteInfo, BasePathStr);
}

TResult TJamBase::UnlockHeader() {
  // An unlock without a lock writes nothing: only the outermost unlock of a
  // lock that succeeded puts the header info back.
  if (LockCount == 0) return TResult();
  if (--LockCount > 0) return TResult();
  // Once the lock is given back, other writers may change any header.
  Jhr.DropWindow();
  // What waits goes out before the header info that counts it (whatever
  // the flush left); a header info this lock wrote already and that has
  // not changed since is there.
  int flushed = DeferredBytes() == 0 || FlushAppends() ? kIoOk : LastError;
  int rc = kIoOk;
  if (!InfoWrittenInLock || std::memcmp(&Info, &InfoWritten, sizeof Info) != 0) rc = WriteHeaderInfo();
  if (rc == kIoOk) rc = flushed;
  InfoWrittenInLock = false;
  if (RecordLocked) {
    UnlockJamBase(Jhr.Shared());
    RecordLocked = false;
  }
  LastError = rc;
  return TResult::Of(rc, kWriteInfo, BasePathStr);
}

// --- numbers, the index window and seeking

int64_t TJamBase::HighMsgNumber() {
  return static_cast<int64_t>(Info.BaseMsgNum) + LookAtSize(Jdx) / 8 - 1;
}

int64_t TJamBase::NextMsgNumber() {
  if (!SizesExact) return HighMsgNumber() + 1;
  return static_cast<int64_t>(Info.BaseMsgNum) + Jdx.KnownSize() / 8;
}

bool TJamBase::AtOrBelowHigh(int64_t n) {
  if (n <= static_cast<int64_t>(Info.BaseMsgNum) + Jdx.KnownSize() / 8 - 1) return true;
  return n <= HighMsgNumber();
}

bool TJamBase::EntryOf(int64_t n, TJamIndexRec* entry) {
  int64_t pos = n - static_cast<int64_t>(Info.BaseMsgNum);
  if (pos < 0 || !Jdx.IsOpen()) return false;
  if (pos < IndexStart || pos >= IndexStart + IndexCount) {
    IndexStart = std::max<int64_t>(0, pos - kIndexBefore);
    size_t got = 0;
    int rc = Jdx.ReadAt(IndexStart * 8, Index.data(), kIndexWindow * 8, &got);
    IndexCount = rc == kIoOk ? static_cast<int64_t>(got / 8) : 0;
    if (rc != kIoOk) LastError = rc;
    if (pos >= IndexStart + IndexCount) return false;
  }
  *entry = Index[static_cast<size_t>(pos - IndexStart)];
  return true;
}

bool TJamBase::EntryDeleted(int64_t n) {
  TJamIndexRec e;
  if (!EntryOf(n, &e)) return true;
  if (e.ToCrc == kJamNoCrc || static_cast<int32_t>(e.HdrOffset) < 0) return true;
  // A header that does not lie wholly inside ".jhr" cannot be read.
  int64_t end = static_cast<int64_t>(e.HdrOffset) + static_cast<int64_t>(kJamMsgHeaderSize);
  if (end > Jhr.KnownSize()) LookAtSize(Jhr);
  return end > Jhr.KnownSize();
}

bool TJamBase::HasCurrentMsg() {
  return Current >= static_cast<int64_t>(Info.BaseMsgNum) && AtOrBelowHigh(Current);
}

void TJamBase::SeekFromNumber(int64_t n) {
  Current = std::max<int64_t>(n - 1, static_cast<int64_t>(Info.BaseMsgNum) - 1);
  SeekNextMsg();
}

void TJamBase::SeekNextMsg() {
  if (AtOrBelowHigh(Current)) ++Current;
  while (AtOrBelowHigh(Current) && EntryDeleted(Current)) ++Current;
}

bool TJamBase::SeekExactNumber(int64_t n) {
  Current = n;
  return HasCurrentMsg();
}

void TJamBase::SeekPrevMsg() {
  int64_t base = static_cast<int64_t>(Info.BaseMsgNum);
  if (Current >= base) --Current;
  while (Current >= base && EntryDeleted(Current)) --Current;
}

// --- changing stored messages

TResult TJamBase::SaveFixedHeader() {
  TJamIndexRec e;
  if (!HasCurrentMsg() || !EntryOf(Current, &e)) return Failed(kJamNotLoaded, kWriteHeader);
  // Only the header that was read from this entry's offset goes back there,
  // so a stale or composed buffer never lands on another message.
  if (!LoadedIsCurrent(e)) return Failed(kJamNotLoaded, kWriteHeader);
  TResult r = LockHeader();
  if (!r) return r;
  int rc = WriteAt(Jhr, LoadedOffset, HeaderBuf.data(), kJamMsgHeaderSize);
  r = UnlockHeader();
  if (rc != kIoOk) return Failed(rc, kWriteHeader);
  return r;
}

TResult TJamBase::DeleteCurrent() {
  TJamIndexRec e;
  if (!HasCurrentMsg() || !EntryOf(Current, &e)) return Failed(kJamNotLoaded, kDelete);
  if (static_cast<int32_t>(e.HdrOffset) < 0) return TResult();  // gone from the index already
  if (!LoadedIsCurrent(e) && !LoadCurrentHeader()) return Outcome(false, kDelete);
  TResult locked = LockHeader();
  if (!locked) return locked;
  const uint32_t active = Info.ActiveMsgs;
  if (Info.ActiveMsgs > 0) --Info.ActiveMsgs;
  bool ok = true;
  if (!HasDeletedFlag()) {
    SetAttr(kJamDeleted, true);
    ok = SaveFixedHeader().ok();
    if (!ok) {
      // Nothing changed on disk: the counters go back as they were read.
      SetAttr(kJamDeleted, false);
      Info.ActiveMsgs = active;
    }
  }
  if (ok) {
    ++Info.ModCounter;
    TJamIndexRec gone{kJamNoCrc, kJamNoCrc};
    int64_t pos = Current - static_cast<int64_t>(Info.BaseMsgNum);
    int rc = WriteAt(Jdx, pos * 8, &gone, sizeof gone);
    if (rc == kIoOk) {
      if (pos >= IndexStart && pos < IndexStart + IndexCount) {
        Index[static_cast<size_t>(pos - IndexStart)] = gone;
      }
    } else {
      ok = Fail(rc);
    }
  }
  int code = LastError;
  TResult unlocked = UnlockHeader();
  if (!ok) return Failed(code, kDelete);
  return unlocked;
}

bool TJamBase::CountIndexedMessages(uint32_t* count) { return CountIndex(count, false); }

TResult TJamBase::RecountActiveMsgs(uint32_t* was) {
  *was = Info.ActiveMsgs;
  uint32_t live = 0;
  if (!CountIndex(&live, true)) return Outcome(false, "count the messages of message base");
  Info.ActiveMsgs = live;
  return TResult();
}

bool TJamBase::CountIndex(uint32_t* count, bool finish_deletes) {
  *count = 0;
  const int64_t jhr_size = FileSize(Jhr);
  const int64_t jdx_size = FileSize(Jdx);
  std::vector<TJamIndexRec> chunk(8192);
  uint64_t live = 0;
  for (int64_t at = 0; at + 8 <= jdx_size;) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>((jdx_size - at) / 8, static_cast<int64_t>(chunk.size())));
    size_t got = 0;
    int rc = Jdx.ReadAt(at, chunk.data(), want * 8, &got);
    if (rc == kIoOk && got != want * 8) rc = kIoDiskRead;
    if (rc != kIoOk) return Fail(rc);
    for (size_t i = 0; i < want; ++i) {
      const int32_t offset = static_cast<int32_t>(chunk[i].HdrOffset);
      if (offset < 0 || offset + static_cast<int64_t>(kJamMsgHeaderSize) > jhr_size) continue;
      if (chunk[i].ToCrc == kJamNoCrc) {
        // A message saved with an empty To, or a delete whose index entry
        // was half written (its recipient CRC only): the header tells.
        uint32_t attr = 0;
        rc = Jhr.ReadAt(offset + static_cast<int64_t>(offsetof(TJamMsgHeader, Attribute)), &attr,
                        sizeof attr, &got);
        if (rc == kIoOk && got != sizeof attr) rc = kIoDiskRead;
        if (rc != kIoOk) return Fail(rc);
        if (attr & kJamDeleted) {
          if (finish_deletes) {
            const TJamIndexRec gone{kJamNoCrc, kJamNoCrc};
            const int64_t pos = at / 8 + static_cast<int64_t>(i);
            rc = WriteAt(Jdx, pos * 8, &gone, sizeof gone);
            if (rc != kIoOk) return Fail(rc);
            if (pos >= IndexStart && pos < IndexStart + IndexCount) {
              Index[static_cast<size_t>(pos - IndexStart)] = gone;
            }
          }
          continue;
        }
      }
      ++live;
    }
    at += static_cast<int64_t>(want) * 8;
  }
  *count = static_cast<uint32_t>(std::min<uint64_t>(live, 0xFFFFFFFFu));
  LastError = kIoOk;
  return true;
}

}  // namespace kelvo
