// The journal of PostTextFiles: "posttext.dat" in the data directory holds
// one record per message the process was about to post, written before the
// message's first byte goes into its base, and is removed when the process
// ends. A run that was killed leaves it behind; the next one learns from it
// which posts landed: a file that was to be deleted once posted is then
// deleted and not posted again, and the base's active count is counted
// again (a save stopped between its index entry and its header info leaves
// it one short).
//
// Record (56 bytes): signature "KPT1", the file's number N in the INI, the
// JamCrc of its name, its size and time stamp when read, the base's Index,
// the number and date written the message was given, the JamCrc of its
// subject, and whether the file is deleted once posted. Records with
// another signature and a partial last record are passed over.
#ifndef KELVO_MSGBASE_POST_JOURNAL_H_
#define KELVO_MSGBASE_POST_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

constexpr const char* kPostJournalFile = "posttext.dat";

#pragma pack(push, 1)
struct TPostJournalRec {
  char Signature[4];    // "KPT1"
  int32_t FileNumber;   // N of fileN_name
  uint32_t NameCrc;     // JamCrc of fileN_name as read
  int64_t Size;         // of the text file when it was read
  int64_t FileTime;     // its time stamp then
  int32_t BaseIndex;
  uint32_t MsgNumber;   // the number the message was to get
  uint32_t Written;     // its date written (seconds since 1970, local)
  uint32_t SubjectCrc;  // JamCrc of its subject
  uint8_t DeleteFile;   // fileN_delfile
  uint8_t Reserved[11];
};
#pragma pack(pop)
static_assert(sizeof(TPostJournalRec) == 56);
static_assert(offsetof(TPostJournalRec, Size) == 12);
static_assert(offsetof(TPostJournalRec, BaseIndex) == 28);
static_assert(offsetof(TPostJournalRec, DeleteFile) == 44);

std::string PostJournalName();

// The records a run left; none when there is no journal. False when it
// is there but cannot be read.
bool ReadPostJournal(std::vector<TPostJournalRec>* records);
// One more record at the end of the journal (made when missing).
[[nodiscard]] bool AppendPostJournal(const TPostJournalRec& rec);
[[nodiscard]] bool RemovePostJournal();

}  // namespace kelvo

#endif  // KELVO_MSGBASE_POST_JOURNAL_H_
