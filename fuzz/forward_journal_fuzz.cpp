// A forwarding journal of arbitrary bytes: reading its last commit never
// reads outside the bytes, and a commit written over whatever was there is
// the one the next read finds, whole.
#include <cstring>
#include <string>

#include "common/jam_crc.h"
#include "common/paths.h"
#include "echomail/forward_journal.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// A commit as the journal writes it.
std::string Commit(uint64_t seq, uint64_t save, int packets) {
  TForwardJournalHeader h{};
  std::memcpy(h.Signature, "KFJ2", 4);
  h.Count = static_cast<uint32_t>(packets);
  h.Seq = seq;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  for (int i = 0; i < packets; ++i) {
    TForwardPacketRec rec{};
    rec.Name = "0000000" + std::to_string(i) + ".2";
    rec.Size = 58 + 100 * i;
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  TForwardCommitEnd end{};
  end.Save = save;
  end.Crc = JamCrc(bytes);
  return bytes + std::string(reinterpret_cast<const char*>(&end), sizeof end);
}

void Seeds(fuzz::SeedWriter& seeds) {
  std::string two = Commit(3, 5, 2);
  two.resize(kForwardSlotBytes, '\0');
  seeds.Add("two_slots", two + Commit(4, 6, 3));
  seeds.Add("one_slot", Commit(1, 1, 1));
  TForwardJournalHeader old{};
  std::memcpy(old.Signature, "KFJ1", 4);
  seeds.Add("earlier_version", std::string(reinterpret_cast<const char*>(&old), sizeof old));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TForwardCommit last;
  if (ReadForwardCommit(bytes, &last)) {
    FUZZ_CHECK(last.Extent <= bytes.size());
    FUZZ_CHECK(last.Slot >= -1 && last.Slot <= 1);
    FUZZ_CHECK(sizeof(TForwardJournalHeader) + last.Packets.size() * sizeof(TForwardPacketRec) <=
               last.Extent);
  }
  const std::string file = fuzz::WriteScratchFile("echofwd.dat", bytes);
  const std::string dir = JustPath(file) + "outlink/";
  {
    TForwardJournal journal(file, dir);
    (void)journal.Recover();  // a damaged journal is set aside: the commit starts anew
    TEchoMailLinks links;
    FUZZ_CHECK(journal.Commit(links));
    TForwardCommit now;
    FUZZ_CHECK(ReadForwardCommit(fuzz::ReadWholeFile(file), &now));
    FUZZ_CHECK(now.Seq == journal.Seq());
    FUZZ_CHECK(now.Packets.empty());
  }
  (void)DeleteFile(file);  // the next input writes its own
  (void)DeleteFile(StripExt(file) + kDamagedJournalExt);
  return 0;
}
