// The forwarded copies of the echomail import (forward_journal.h): what
// TEchoTosser does to commit them and, after a run that stopped, to send
// those that were cut off again.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "echomail/echo_tosser.h"
#include "echomail/export_message.h"
#include "runner/status.h"

namespace kelvo {

// The copies of message number of the base, the one the save gave that
// number even when the seeks would pass over it (an empty To); true when
// any was written.
bool TEchoTosser::ForwardCopies(const TMsgBaseRec& base, TJamBase& jam, int64_t number) {
  if (!jam.SeekExactNumber(number) || !jam.LoadCurrentMsg()) {
    WriteLog(1, '!', "  Cannot read #" + IntToStr(number) + " of " + StripPipe(base.Name.Str()) +
                         " back; it is not forwarded");
    return false;
  }
  const int64_t before = int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho;
  ExportMessage(base, jam, Links, Bases.Links(base), Totals.ForwardedNet, Totals.ForwardedEcho);
  return int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho != before;
}

// A run that stopped in this packet before it committed its copies: the
// start cut them off the link packets, so the messages it stored since
// (those the record lists, and the store it was making) go out again.
void TEchoTosser::ResumeForwards() {
  TForwardRefs& f = Progress.Rec.Forwards;
  const bool cut = f.Seq == Forwards.Seq();
  std::string resumed;
  std::swap(resumed, ResumedBase);
  if (!cut) {  // a later commit holds them
    f.Count = 0;
    f.Seq = Forwards.Seq();
    return;
  }
  const uint32_t n = std::min<uint32_t>(f.Count, kMaxForwardRefs);
  for (uint32_t i = 0; i < n; ++i) {
    TMsgBaseRec base;
    if (FindMsgBaseByIndex(f.Refs[i].BaseIndex, base) >= 0) ForwardAgain(base, f.Refs[i].Number);
  }
  if (!resumed.empty()) {
    std::vector<TMsgBaseRec> bases;
    ReadAllRecords(MsgBasesFileName(), &bases);
    for (const TMsgBaseRec& base : bases) {
      if (MsgBasePath(base) != resumed || base.NetType == ntLocal) continue;
      ForwardAgain(base, ResumedNumber);
      if (!Progress.AddForward(base.Index, ResumedNumber)) CommitForwards();
      break;
    }
  }
  CommitForwards();
}

void TEchoTosser::ForwardAgain(const TMsgBaseRec& base, uint32_t number) {
  TJamBase* jam = Bases.Open(base);
  if (jam == nullptr) {
    WriteLog(1, '!', "  Cannot open message base " + StripPipe(base.Name.Str()) + " to forward #" +
                         IntToStr(number) + " again");
    return;
  }
  WriteLog(2, '+', "  Forwarding #" + IntToStr(number) + " of " + base.EchoTag.Str() +
                       " again: the copies of a stopped run were not committed");
  ForwardCopies(base, *jam, number);
}

// The link packets hold every copy forwarded so far; the packet's record
// need not list the messages any more.
void TEchoTosser::CommitForwards() {
  TForwardRefs& f = Progress.Rec.Forwards;
  const int64_t copies = int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho;
  if (copies == CommittedCopies && f.Count == 0) return;
  if (!Forwards.Commit(Links)) return;  // the list waits for the next commit
  CommittedCopies = copies;
  f.Count = 0;
  f.Seq = Forwards.Seq();
}

}  // namespace kelvo
