#include "echomail/toss_batch.h"

#include <algorithm>

#include "common/strings.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {
namespace {

// Stores after which the batch goes out even within a packet: as many as
// the journal record names (a packet of up to this many messages is one
// batch, and each base it reaches is written once).
constexpr size_t kMaxBatchStores = kMaxPendingStores;
// The bases stay locked from one batch and packet to the next, the header
// info written with each batch, but are given back after this long or this
// many stores, so that other writers never wait long.
constexpr uint64_t kMaxLockMillis = 100;
constexpr size_t kMaxLockedStores = 2000;
// Bytes a batch may keep in memory (texts, headers, forwarded copies).
constexpr size_t kMaxBatchBytes = 4 * 1024 * 1024;

}  // namespace

TTossBatch::TTossBatch(TMsgBaseCache& bases, TPKTDupe& dupes, TEchoMailLinks& links,
                       TForwardJournal& forwards, TImportCounts& totals)
    : Bases(bases), Dupes(dupes), Links(links), Forwards(forwards), Totals(totals) {}

TResult TTossBatch::Open(const std::string& journal_file) { return Journal.Open(journal_file); }

TResult TTossBatch::Close() {
  // A journal the import could not write stays as the disk has it: its
  // records are what the next run's recovery reads.
  if (Broken()) return TResult();
  return Journal.Close();
}

// --- the packet

void TTossBatch::BeginPacket(const std::string& file, const FileInfo& info) {
  Progress = Journal.Begin(file, info.size, info.mtime);
  Stopped = false;
  ResumePending();
}

void TTossBatch::MessageDone(uint32_t msg, bool answered) {
  if (PacketStopped()) return;
  Progress.MarkHandled(msg);
  if (answered) Commit(true);
}

void TTossBatch::MessageFailed(uint32_t msg) {
  if (!PacketStopped()) FailMessage(msg);
}

void TTossBatch::FailMessage(uint32_t msg) {
  // Beyond a cut, a message waits without being named.
  if (Stopped && msg > Progress.Rec.Done) return;
  if (Progress.MarkFailed(msg)) return;
  Progress.CutAt(msg);
  Stopped = true;
}

bool TTossBatch::EndPacket() {
  // Before the packet goes, its bases are complete and the ring on disk
  // holds the keys of what it brought.
  EndBatch();
  if (!Broken()) {
    if (TResult synced = SyncRing(); !synced)
      Break(std::move(synced), "the next run puts the keys of the packet's messages into the ring");
  }
  if (Broken()) return false;
  if (Progress.Rec.FailedCount == 0 && !Stopped) return true;
  if (TResult w = Journal.Write(Progress); !w)
    Break(std::move(w), "the next run goes on from the packet's last batch");
  return false;
}

void TTossBatch::PacketGone() { Journal.Finish(Progress); }

void TTossBatch::PacketStays() {
  if (TResult w = Journal.Write(Progress); !w)
    Break(std::move(w), "the next run goes on from the packet's last batch");
}

// --- stores

bool TTossBatch::Full() const {
  return Stores.size() >= kMaxBatchStores || Bytes >= kMaxBatchBytes;
}

void TTossBatch::MakeRoom(const TMsgBaseRec& base) {
  if (!Progress.PendingRoom(MsgBasePath(base)) || (!Stores.empty() && Bases.WouldClose(base)))
    Release();
}

void TTossBatch::Locked() {
  if (LockedAt == 0) LockedAt = CurrentEnv()->TickMillis() | 1;
  ++LockedStores;
}

void TTossBatch::AddStore(const std::string& path, uint32_t msg, uint32_t number, uint32_t written,
                          TPendingKind kind, const TDupeKey& key, int64_t* counter, bool held_key,
                          size_t bytes) {
  Progress.AddPending(path, msg, number, written, kind, key);
  TBatchStore& s = Stores.emplace_back();
  s.BasePath = path;
  s.Msg = msg;
  s.Number = number;
  s.Counter = counter;
  s.HeldKey = held_key;
  Bytes += bytes;
}

std::unique_ptr<TPreparedExport> TTossBatch::SpareForward() {
  if (SpareForwards.empty()) return std::make_unique<TPreparedExport>();
  std::unique_ptr<TPreparedExport> spare = std::move(SpareForwards.back());
  SpareForwards.pop_back();
  return spare;
}

void TTossBatch::SetForward(std::unique_ptr<TPreparedExport> prepared) {
  Bytes += prepared->Bytes;
  if (Stores.empty()) {
    SpareForwards.push_back(std::move(prepared));
    return;
  }
  Stores.back().Forward = std::move(prepared);
}

void TTossBatch::ForwardFailed(TResult why) {
  if (Broken()) return;
  DropBatch();
  Break(std::move(why), "the messages of the batch wait in their packet");
}

void TTossBatch::StoreFailed(const TMsgBaseRec& base) {
  // The base is closed: what the batch keeps in it goes out first.
  Commit(false);
  if (TResult closed = Bases.Fail(base); !closed && !Broken())
    Break(std::move(closed), "the next run completes the base's header counts");
}

// --- the commit

void TTossBatch::Break(TResult why, const std::string& then, bool logged) {
  if (Broken()) return;
  WriteLog(1, '!', "  " + (logged ? std::string("A link packet failed") : why.Text()) + "; " + then +
                       ", and this import stops here");
  BrokenBy = std::move(why);
  Stopped = true;
}

void TTossBatch::DropBatch() {
  Bases.DiscardAll();
  Dupes.CommitHeld([](size_t) { return false; });
  for (TBatchStore& s : Stores)
    if (s.Forward) SpareForwards.push_back(std::move(s.Forward));
  Stores.clear();
  Bytes = 0;
}

TResult TTossBatch::SyncRing() { return Dupes.Sync(); }

TResult TTossBatch::CommitForwards() {
  const int64_t copies = int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho;
  if (copies == CommittedCopies) return TResult();
  TResult r = Forwards.Commit(Links);
  if (r) CommittedCopies = copies;
  return r;
}

bool TTossBatch::LinkFailed() const {
  for (const TEchoMailLinkRec& link : Links)
    if (link.WriteFailed) return true;
  return false;
}

bool TTossBatch::ForwardsCommitted() const {
  if (Broken() || LinkFailed()) return false;
  return int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho == CommittedCopies;
}

void TTossBatch::Commit(bool journal) {
  if (Broken()) return;
  if (!Stores.empty()) {
    journal = true;
    // 1. The record names the stores before any reaches its base.
    Progress.Rec.ForwardSeq = Forwards.Seq();
    if (TResult intent = Journal.WriteIntent(Progress); !intent) {
      DropBatch();
      Break(std::move(intent), "the messages of the batch wait in their packet");
      return;
    }
    // 2. The bases write what they keep.
    const std::vector<TMsgBaseCache::TFlushFailure> failed = Bases.FlushAll();
    for (const TMsgBaseCache::TFlushFailure& f : failed)
      WriteLog(1, '!', "  " + f.Why.Text() + "; its messages from #" + IntToStr(f.FirstUnlanded) +
                           " on wait in their packets");
    auto landed = [&failed](const TBatchStore& s) {
      for (const TMsgBaseCache::TFlushFailure& f : failed)
        if (f.Path == s.BasePath) return s.Number < f.FirstUnlanded;
      return true;
    };
    std::vector<bool> keep;  // of the held keys, in order
    for (TBatchStore& s : Stores) {
      const bool ok = landed(s);
      s.Landed = ok;
      if (s.HeldKey) keep.push_back(ok);
      if (!ok) {
        FailMessage(s.Msg);
        continue;
      }
      // Stored past where the progress was cut: the record says so.
      if (s.Msg > Progress.Rec.Done) Progress.MarkLanded(s.Msg);
      if (s.Counter) ++*s.Counter;
    }
    Dupes.CommitHeld([&keep](size_t i) { return i < keep.size() && keep[i]; });
    // 3. The header info of every base counts what it now holds.
    TResult headers;
    for (const TMsgBaseCache::TFlushFailure& f : failed) headers.Also(Bases.FailPath(f.Path));
    headers.Also(Bases.WriteHeaders());
    TResult synced;
    // 4. The ring on disk holds the keys of what is stored.
    if (headers && !keep.empty()) synced = SyncRing();
    // 5. The stored messages go to the linked nodes.
    if (headers && synced) {
      // A link whose packet fails here fails the commit of step 5.
      for (TBatchStore& s : Stores)
        if (s.Forward && s.Landed) DeliverExport(*s.Forward, Links, Totals.ForwardedNet, Totals.ForwardedEcho);
    }
    // The composed copies keep their room for the next batch's.
    for (TBatchStore& s : Stores)
      if (s.Forward) SpareForwards.push_back(std::move(s.Forward));
    Stores.clear();
    Bytes = 0;
    if (!headers) {
      Break(std::move(headers), "the next run completes the header counts of the batch's bases");
      return;
    }
    if (!synced) {
      Break(std::move(synced), "the next run puts the keys of the batch's messages into the ring");
      return;
    }
  }
  // The copies (those of the batch, a rescan's) reach the disk before the
  // journal says their messages are done. A link that failed is logged by
  // the link packets as it fails; a commit fails on it before its journal.
  if (TResult forwarded = CommitForwards(); !forwarded) {
    Break(std::move(forwarded), "the next run forwards the batch's messages again", LinkFailed());
    return;
  }
  // 6. The batch is done.
  Progress.Committed();
  if (journal) {
    if (TResult w = Journal.Write(Progress); !w)
      Break(std::move(w), "the next run finds the batch's messages stored");
  }
}

void TTossBatch::UnlockBases() {
  if (TResult unlocked = Bases.UnlockAll(); !unlocked && !Broken())
    Break(std::move(unlocked), "the next run completes the base's header counts");
  LockedAt = 0;
  LockedStores = 0;
}

void TTossBatch::EndBatch() {
  if (LockedAt != 0 && (LockedStores >= kMaxLockedStores ||
                        CurrentEnv()->TickMillis() - LockedAt >= kMaxLockMillis)) {
    Release();
    return;
  }
  Commit(false);
}

void TTossBatch::Release() {
  Commit(false);
  UnlockBases();
}

}  // namespace kelvo
