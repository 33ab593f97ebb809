// The recovery of TTossBatch: what a packet's journal record names of a
// batch that an earlier run did not finish (killed, or stopped by a write
// that failed) is finished before the packet is tossed on.
#include <algorithm>
#include <set>
#include <string>

#include "common/paths.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "echomail/toss_batch.h"
#include "runner/status.h"

namespace kelvo {

// The stores the record names: each base tells whether its store happened.
// Those that did count as handled (their keys go into the ring, and their
// copies out again when the start cut them off), the others are done again.
// Every base the batch wrote to has its header counts made whole, since the
// batch may have stopped between its messages and its header info.
void TTossBatch::ResumePending() {
  TTossJournalRec& rec = Progress.Rec;
  if (rec.PendingCount == 0) return;
  const bool copies_cut = rec.ForwardSeq == Forwards.Seq();
  bool learned = false;
  uint16_t kept = 0;
  // The journal checked every count and base number when it read the record.
  for (uint16_t i = 0; i < rec.PendingCount; ++i) {
    TPendingStore p = rec.Pending[i];
    if (!(p.Kind & kPendingLanded)) {
      if (!StoreLanded(rec.PendingBases[p.Base].Str(), p)) continue;
      if ((p.Kind & ~kPendingLanded) == pkEchoMail) {
        RememberKey(p.Key);
        learned = true;
        if (copies_cut) ForwardAgain(rec.PendingBases[p.Base].Str(), p.Number);
      }
      p.Kind |= kPendingLanded;
      p.Base = kNoPendingBase;
    }
    rec.Pending[kept++] = p;
  }
  for (uint16_t b = 0; b < rec.PendingBaseCount; ++b) RecountBase(rec.PendingBases[b].Str());
  // On disk before the record forgets the stores: the keys (a batch that
  // stores no echomail would not write the ring) and the copies.
  if (learned) {
    if (TResult synced = SyncRing(); !synced)
      Break(std::move(synced), "the next run puts the keys of the stopped batch into the ring");
  }
  if (TResult forwarded = CommitForwards(); !forwarded)
    Break(std::move(forwarded), "the next run forwards the stopped batch's messages again");
  std::fill(rec.Pending + kept, rec.Pending + kMaxPendingStores, TPendingStore{});
  rec.PendingCount = kept;
  for (uint16_t b = 0; b < rec.PendingBaseCount; ++b) rec.PendingBases[b] = "";
  rec.PendingBaseCount = 0;
}

bool TTossBatch::StoreLanded(const std::string& path, const TPendingStore& store) {
  TMsgBaseRec where{};
  where.Path = JustPath(path);
  where.FileName = JustFile(path);
  // A base that is gone holds nothing (and is not made anew here).
  TJamBase* jam = FileExist(FindFileCaseless(path + ".jhr")) ? Bases.Open(where) : nullptr;
  return jam && jam->SeekExactNumber(store.Number) && jam->LoadCurrentHeader() &&
         jam->GetMsgNumber() == store.Number && !jam->HasDeletedFlag() &&
         jam->MsgHeader().DateWritten == store.Written;
}

void TTossBatch::RememberKey(const TDupeKey& key) {
  if (!Dupes.IsDupe(key)) Dupes.AddDupe(key);
}

// The header info of the base at path counts the messages its index holds:
// a batch that stopped after its messages reached the base and before its
// header info did left the count short.
void TTossBatch::RecountBase(const std::string& path) {
  TMsgBaseRec where{};
  where.Path = JustPath(path);
  where.FileName = JustFile(path);
  if (!FileExist(FindFileCaseless(path + ".jhr"))) return;
  TResult why;
  TJamBase* jam = Bases.OpenLocked(where, &why);
  if (!jam) {
    WriteLog(1, '!', "  " + why.Text() + "; its header counts are not checked");
    return;
  }
  uint32_t was = 0;
  if (!jam->RecountActiveMsgs(&was)) {
    WriteLog(1, '!', "  Cannot count the messages of " + path + " (" + IoCodeText(jam->LastError) +
                         "); its header counts are not checked");
  } else if (jam->ActiveMsgCount() != was) {
    WriteLog(2, '!', "  " + path + " counted " + IntToStr(was) + " active messages for " +
                         IntToStr(jam->ActiveMsgCount()) + " in its index; the count is mended");
  }
  UnlockBases();
}

// Message number of the base at path, stored by a run that stopped before
// it committed the copies: they go to the linked nodes again.
void TTossBatch::ForwardAgain(const std::string& path, uint32_t number) {
  if (!HaveAllBases) {
    ReadAllRecords(MsgBasesFileName(), &AllBases);
    HaveAllBases = true;
  }
  for (const TMsgBaseRec& base : AllBases) {
    if (base.NetType == ntLocal || MsgBasePath(base) != path) continue;
    TJamBase* jam = Bases.Open(base);
    if (jam == nullptr || !jam->SeekExactNumber(number) || !jam->LoadCurrentMsg()) {
      WriteLog(1, '!', "  Cannot read #" + IntToStr(number) + " of " + StripPipe(base.Name.Str()) +
                           " to forward it again");
      return;
    }
    WriteLog(2, '+', "  Forwarding #" + IntToStr(number) + " of " + base.EchoTag.Str() +
                         " again: the copies of a stopped run were not committed");
    ExportMessage(base, *jam, Links, Bases.Links(base), Totals.ForwardedNet, Totals.ForwardedEcho);
    return;
  }
}

}  // namespace kelvo
