// The recovery of TTossBatch: what a packet's journal record names of a
// batch that an earlier run did not finish (killed, or stopped by a write
// that failed) is finished before the packet is tossed on.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "common/paths.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "echomail/pkt_reader.h"
#include "echomail/toss_batch.h"
#include "runner/status.h"

namespace kelvo {
namespace {

// The headers of the messages of the packet named wanted (numbered from 1
// in packet order, as the import counts them), read from the packet. A
// record with stores is found only for a packet of the same name, size and
// time, so it is the packet they came from.
std::map<uint32_t, TPktMsgHeader> MessageHeaders(const std::string& packet,
                                                 const std::set<uint32_t>& wanted) {
  std::map<uint32_t, TPktMsgHeader> headers;
  if (wanted.empty()) return headers;
  TPKTReader reader;
  if (!reader.OpenPacket(packet)) return headers;
  for (uint32_t msg = 1; msg <= *wanted.rbegin() && reader.ReadMessage(); ++msg)
    if (wanted.count(msg) != 0) headers[msg] = reader.MsgHeader;
  reader.ClosePacket();
  return headers;
}

}  // namespace

// The stores the record names: each base tells whether its store happened.
// Those that did count as handled (their keys go into the ring, and their
// copies out again when the start cut them off), the others are done again.
// Every base the batch wrote to has its header counts made whole, since the
// batch may have stopped between its messages and its header info.
void TTossBatch::ResumePending() {
  TTossJournalRec& rec = Progress.Rec;
  if (rec.PendingCount == 0) return;
  const bool copies_cut = rec.ForwardSeq == Forwards.Seq();
  // The copies forwarded again carry the date fields their messages came
  // with, as the first forward did: the base keeps only the date.
  std::set<uint32_t> cut;
  for (uint16_t i = 0; copies_cut && i < rec.PendingCount; ++i)
    if (rec.Pending[i].Kind == pkEchoMail) cut.insert(rec.Pending[i].Msg);
  const std::map<uint32_t, TPktMsgHeader> arrived = MessageHeaders(rec.Packet.Str(), cut);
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
        if (copies_cut) {
          auto header = arrived.find(p.Msg);
          ForwardAgain(rec.PendingBases[p.Base].Str(), p.Number,
                       header == arrived.end() ? nullptr : &header->second);
        }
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
  // A copy that could not be made again must not be passed by a commit.
  if (!Broken()) {
    if (TResult forwarded = CommitForwards(); !forwarded)
      Break(std::move(forwarded), "the next run forwards the stopped batch's messages again",
            LinkFailed());
  }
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
  // A base that cannot be counted now is counted by the next purge.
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
// it committed the copies: they go to the linked nodes again, with the
// date field of arrived when the packet gave it.
void TTossBatch::ForwardAgain(const std::string& path, uint32_t number,
                              const TPktMsgHeader* arrived) {
  if (!HaveAllBases) {
    if (!ReadAllRecords(MsgBasesFileName(), &AllBases)) {
      Break(TResult::Fail(LastFileError == kIoOk ? kIoDiskRead : LastFileError, "read", MsgBasesFileName()),
            "the next run forwards the stopped batch's messages again");
      return;
    }
    HaveAllBases = true;
  }
  if (Broken()) return;
  for (const TMsgBaseRec& base : AllBases) {
    if (base.NetType == ntLocal || MsgBasePath(base) != path) continue;
    TJamBase* jam = Bases.Open(base);
    if (jam == nullptr || !jam->SeekExactNumber(number) || !jam->LoadCurrentMsg()) {
      Break(TResult::Fail(jam ? jam->LastError : LastFileError, "read #" + IntToStr(number) + " of", path),
            "the next run forwards it again");
      return;
    }
    WriteLog(2, '+', "  Forwarding #" + IntToStr(number) + " of " + base.EchoTag.Str() +
                         " again: the copies of a stopped run were not committed");
    if (base.NetType == ntNetMail || arrived == nullptr) {
      ExportMessage(base, *jam, Links, Bases.Links(base), Totals.ForwardedNet, Totals.ForwardedEcho);
      return;
    }
    TPreparedExport prepared;
    PrepareEchoExport(base, *jam, Links, Bases.Links(base), prepared);
    prepared.Msg.CarryDateField(arrived->DateTime);
    DeliverExport(prepared, Links, Totals.ForwardedNet, Totals.ForwardedEcho);
    return;
  }
}

}  // namespace kelvo
