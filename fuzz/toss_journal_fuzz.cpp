// A toss journal of arbitrary bytes, each whole record made to name the
// packet that lies in the scratch directory (so that it is taken as the
// record of a packet in progress): reading it and going on with the packet
// never reads or writes outside a record's arrays, and what the journal
// writes back holds no record that a later read would call damaged.
#include <cstring>
#include <string>

#include "common/paths.h"
#include "echomail/toss_journal.h"
#include "platform/env.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

TTossJournalRec Fresh() {
  TTossJournalRec rec;
  std::memset(&rec, 0, sizeof rec);
  std::memcpy(rec.Signature, "KTJ4", 4);
  return rec;
}

std::string Bytes(const TTossJournalRec& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

void Seeds(fuzz::SeedWriter& seeds) {
  TTossJournalRec rec = Fresh();
  rec.Done = 7;
  rec.FailedCount = 2;
  rec.Failed[0] = 3;
  rec.Failed[1] = 5;
  rec.PendingCount = 2;
  rec.PendingBaseCount = 1;
  rec.PendingBases[0] = "/bbs/msgs/general";
  rec.Pending[0] = {8, 12, 1700000000, 0, pkEchoMail, {1, 2}};
  rec.Pending[1] = {9, 0, 0, kNoPendingBase, pkOther | kPendingLanded, {}};
  seeds.Add("batch", Bytes(rec));
  TTossJournalRec damaged = Fresh();
  damaged.PendingCount = 300;
  damaged.PendingBaseCount = 900;
  seeds.Add("damaged", Bytes(damaged) + Bytes(Fresh()).substr(0, 100));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string packet = fuzz::WriteScratchFile("a.pkt", "a packet");
  FileInfo info;
  FUZZ_CHECK(CurrentEnv()->GetFileInfo(packet, &info) == kIoOk);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at + sizeof(TTossJournalRec) <= bytes.size(); at += sizeof(TTossJournalRec)) {
    TTossJournalRec rec;
    std::memcpy(&rec, bytes.data() + at, sizeof rec);
    rec.Packet = packet;
    rec.PacketSize = info.size;
    rec.PacketTime = info.mtime;
    std::memcpy(bytes.data() + at, &rec, sizeof rec);
  }
  const std::string file = fuzz::WriteScratchFile("echotoss.dat", bytes);
  {
    TTossJournal journal;
    FUZZ_CHECK(journal.Open(file));
    TPacketProgress p = journal.Begin(packet, info.size, info.mtime);
    FUZZ_CHECK(TTossJournal::Damage(p.Rec).empty());
    // What the import does with a packet's progress, messages 1 to 40.
    for (uint32_t msg = 1; msg <= 40; ++msg) {
      if (p.Handled(msg)) continue;
      if (size > 0 && (data[msg % size] & 3) == 0) {
        if (!p.MarkFailed(msg)) p.CutAt(msg);
      } else if (p.PendingRoom("/bbs/msgs/b" + std::to_string(msg % 70))) {
        p.AddPending("/bbs/msgs/b" + std::to_string(msg % 70), msg, msg, 0, pkEchoMail, {msg, msg});
        p.MarkHandled(msg);
      }
      FUZZ_CHECK(TTossJournal::Damage(p.Intent()).empty());
      if (msg % 9 == 0) {
        if (!journal.WriteIntent(p)) break;
        if (msg % 2 == 0) p.MarkLanded(msg);
        p.Committed();
        FUZZ_CHECK(TTossJournal::Damage(p.Rec).empty());
        if (!journal.Write(p)) break;
      }
    }
    (void)journal.Close();  // a failure leaves the file as the last write did
  }
  // Read again: nothing it wrote is damage.
  const std::string written = fuzz::ReadWholeFile(file);
  for (size_t at = 0; at + sizeof(TTossJournalRec) <= written.size(); at += sizeof(TTossJournalRec)) {
    TTossJournalRec rec;
    std::memcpy(&rec, written.data() + at, sizeof rec);
    FUZZ_CHECK(TTossJournal::Damage(rec).empty());
  }
  (void)DeleteFile(file);               // the next input writes its own
  (void)DeleteFile(StripExt(file) + kDamagedJournalExt);
  return 0;
}
