// The forwarded copies of the echomail import (forward_journal.h): what
// TEchoTosser does to commit them and, after a run that stopped, to send
// again those that were cut off.
#include <string>

#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "echomail/echo_tosser.h"
#include "echomail/export_message.h"
#include "runner/status.h"

namespace kelvo {

// Message number of the base at path, stored by a run that stopped before
// it committed the copies: they go to the linked nodes again.
void TEchoTosser::ForwardAgain(const std::string& path, uint32_t number) {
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

// The link packets hold every copy forwarded so far (nothing is written
// when no copy was added since the last commit).
void TEchoTosser::CommitForwards() {
  const int64_t copies = int64_t{Totals.ForwardedNet} + Totals.ForwardedEcho;
  if (copies == CommittedCopies) return;
  // A commit that fails is logged; the next one takes these copies too.
  if (Forwards.Commit(Links)) CommittedCopies = copies;
}

}  // namespace kelvo
