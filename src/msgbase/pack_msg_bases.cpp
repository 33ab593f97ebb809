// PackMessageBases: rebuilds every message base without its deleted
// messages. The messages that remain are copied, in order, into a new base
// in the scratch directory, where they are numbered from 1; the reply
// links, the users' last-read records and the export mark are renumbered
// with them. Then the new files are written into the base's own files
// through a replacement that a crash or a full disk cannot leave half done
// (base_replace.h). A base whose copy meets any error is left as it was.
//
// The old base stays locked from the first message read to the last byte
// written into its files, so that no other JAM software adds a message that
// the new files would then lose; a writer waiting on the lock meanwhile
// writes into the packed base once it has it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/user.h"
#include "data/at_rest_files.h"
#include "data/base_replace.h"
#include "msgbase/export_mark.h"
#include "msgbase/jam_base.h"
#include "msgbase/msg_number_map.h"
#include "msgbase/pack_last_read.h"
#include "runner/globals.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

const char* const kJamExts[4] = {".jhr", ".jdt", ".jdx", ".jlr"};
// What the copy keeps in memory before it writes the new base's files.
constexpr size_t kMaxWaitingBytes = 4 * 1024 * 1024;

// The accounts of "users.dat"; Known is false when it could not be read
// whole (a file the BBS is writing anew reads empty or torn: taking it
// would drop the last-read records of every account not in it).
struct TPackUsers {
  bool Known = false;
  std::vector<TUserRec> List;
};

// Mail kind of the copies: 0 local, 1 echo (echomail and newsgroups), 2 net.
uint8_t MailKindOf(uint8_t net_type) {
  switch (net_type) {
    case ntEchoMail:
    case ntNewsGroup: return 1;
    case ntNetMail: return 2;
    default: return 0;
  }
}

class TBasePack {
 public:
  TBasePack(const TMsgBaseRec& base, const TPackUsers& users)
      : Base(base), Users(users), OldPath(MsgBasePath(base)), NewPath(TempPath + kPackTempBase) {
    Old.SetBasePath(OldPath);
    Old.SetSpillFile(TempPath + "msgbuf.old");
    New.SetBasePath(NewPath);
    New.SetSpillFile(TempPath + "msgbuf.new");
  }
  TBasePack(const TBasePack&) = delete;
  TBasePack& operator=(const TBasePack&) = delete;
  ~TBasePack() {
    Old.CloseBase();
    New.CloseBase();
    // In the scratch directory, which the next start empties.
    for (const char* ext : kReplaceExts) (void)CurrentEnv()->DeleteFile(NewPath + ext);
  }

  // Packs the base; false when it cannot be opened (nothing is logged).
  bool Run();
  int64_t Removed() const { return RemovedCount; }

 private:
  bool Fail(int code) {
    Code = code != kIoOk ? code : kIoDiskWrite;
    return false;
  }
  bool Build();
  bool ReadOldIndex(std::vector<TJamIndexRec>* index);
  bool CopyMessages();
  bool CopyCurrent();
  bool FixReplyLinks();
  bool WriteLastReads();
  bool StageExportMark(bool* present);

  const TMsgBaseRec& Base;
  const TPackUsers& Users;
  const std::string OldPath, NewPath;
  TJamBase Old, New;
  TMsgNumberMap Map;
  std::string Text;  // of the message being copied, its room kept
  int64_t RemovedCount = 0;
  int Code = kIoOk;
};

bool TBasePack::Run() {
  if (!Old.OpenBase()) return false;
  if (!New.CreateBase() || !New.OpenBase()) return false;
  bool built = Build();
  int64_t old_high = Old.HighMsgNumber();
  int64_t new_high = New.HighMsgNumber();
  New.CloseBase();
  bool xlr = false;
  if (built) built = StageExportMark(&xlr);
  if (!built) {
    WriteLog(1, '!', "      Base left unchanged (error " + IntToStr(Code) + ")");
    return true;
  }

  std::vector<TNewBaseFile> files;
  for (const char* ext : kJamExts) files.push_back({ext, NewPath + ext});
  if (xlr) files.push_back({kExportMarkExt, NewPath + kExportMarkExt});
  int code = kIoOk;
  TReplaceOutcome outcome = ReplaceBaseFiles(OldPath, files, &code);
  Old.CloseBase();
  if (outcome == TReplaceOutcome::kUnchanged) {
    WriteLog(1, '!', "      Base left unchanged (error " + IntToStr(code) + ")");
    return true;
  }
  if (outcome == TReplaceOutcome::kUnfinished) {
    WriteLog(1, '!', "      Replacement unfinished (error " + IntToStr(code) +
                         "), completed by the next open of the base");
  }
  RemovedCount = old_high - new_high;
  WriteLog(2, '+', "      Removed " + IntToStr(RemovedCount) + " msgs");
  return true;
}

bool TBasePack::Build() {
  if (TResult r = Old.LockHeader(); !r) return Fail(r.Code());
  return CopyMessages() && FixReplyLinks() && WriteLastReads();
}

bool TBasePack::ReadOldIndex(std::vector<TJamIndexRec>* index) {
  TSharedFile f(FindFileCaseless(OldPath + ".jdx"));
  if (!ResetShared(f, sizeof(TJamIndexRec), kShareFull)) return Fail(LastFileError);
  std::vector<TJamIndexRec> chunk(4096);
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!BlockReadShared(f, chunk.data(), chunk.size(), &got)) {
      ok = Fail(LastFileError);
      break;
    }
    index->insert(index->end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    if (got < chunk.size()) break;
  }
  f.Close();
  return ok;
}

// Every message that is not deleted, in number order. The index is read
// here on its own, so that a read error is an error and not a gap; a
// message saved with an empty To (which the seeks pass over like a deleted
// one) is copied too.
bool TBasePack::CopyMessages() {
  std::vector<TJamIndexRec> index;
  if (!ReadOldIndex(&index)) return false;
  const int64_t jhr_size = FileSizeOf(FindFileCaseless(OldPath + ".jhr"));
  const int64_t first = Old.BaseMsgNumber();
  auto copy_all = [&]() {
    for (size_t i = 0; i < index.size(); ++i) {
      const TJamIndexRec& e = index[i];
      if (static_cast<int32_t>(e.HdrOffset) < 0) continue;  // deleted
      // A header that does not lie wholly inside ".jhr" cannot be read: no
      // message is there to keep.
      if (static_cast<int64_t>(e.HdrOffset) + static_cast<int64_t>(kJamMsgHeaderSize) > jhr_size) {
        continue;
      }
      if (!Old.SeekExactNumber(first + static_cast<int64_t>(i)) || !Old.LoadCurrentMsg()) {
        return Fail(Old.LastError);
      }
      if (Old.HasDeletedFlag()) continue;
      if (!CopyCurrent()) return false;
      if (New.DeferredBytes() >= kMaxWaitingBytes) {
        if (TResult r = New.FlushAppends(); !r) return Fail(r.Code());
      }
    }
    return true;
  };
  // The new base is this process's own until it replaces the old one: one
  // lock over the whole copy, so that its header info is read and written
  // once instead of once per message (it ends the same), and its appends
  // wait in memory and go out in large writes (texts and headers in shares
  // of their own, the index entries with every flush).
  if (TResult r = New.LockHeader(); !r) return Fail(r.Code());
  (void)New.SetDeferAppends(true);  // turning it on flushes nothing
  bool ok = copy_all();
  if (ok) {
    if (TResult r = New.FlushAppends(); !r) ok = Fail(r.Code());
  }
  if (!ok) New.DiscardAppends();
  (void)New.SetDeferAppends(false);  // flushed or discarded just above: nothing waits
  const TResult unlocked = New.UnlockHeader();
  if (!ok) return false;  // the copy's own failure is the one kept
  return unlocked || Fail(unlocked.Code());
}

// A message is copied as it is stored: its subfields and its text byte for
// byte (never read as lines and written again), with MSGID and REPLY CRCs
// made from the texts, as a save makes them.
bool TBasePack::CopyCurrent() {
  New.BeginNewMsg();
  New.SetWritten(Old.GetWritten());
  New.SetLocalFlag(Old.HasLocalFlag());
  New.SetPrivateFlag(Old.HasPrivateFlag());
  New.SetSentFlag(Old.HasSentFlag());
  New.SetCrashFlag(Old.HasCrashFlag());
  New.SetReadFlag(Old.HasReadFlag());
  New.SetKillSentFlag(Old.HasKillSentFlag());
  // Renumbered once every message is copied.
  New.SetReplyTo(Old.GetReplyTo());
  New.SetFirstReply(Old.GetFirstReply());
  New.SetNextReply(Old.GetNextReply());
  New.SetMailKind(MailKindOf(Base.NetType));
  New.CopySubfields(Old);
  if (!Old.ReadBody(&Text)) return Fail(Old.LastError);
  New.CopyText(Text);
  int rc = New.SaveNewMsg(Old.GetDateProcessed());
  if (rc != 0) return Fail(rc);
  Map.Add(static_cast<uint32_t>(Old.CurrentNumber()), New.GetMsgNumber());
  return true;
}

// Links to a message that is gone become 0.
bool TBasePack::FixReplyLinks() {
  if (TResult r = New.LockHeader(); !r) return Fail(r.Code());
  const int64_t high = New.HighMsgNumber();
  for (int64_t n = New.BaseMsgNumber(); n <= high; ++n) {
    if (!New.SeekExactNumber(n) || !New.LoadCurrentHeader()) return Fail(New.LastError);
    uint32_t to = New.GetReplyTo(), first = New.GetFirstReply(), next = New.GetNextReply();
    uint32_t new_to = to ? Map.MapExact(to) : 0;
    uint32_t new_first = first ? Map.MapExact(first) : 0;
    uint32_t new_next = next ? Map.MapExact(next) : 0;
    if (new_to == to && new_first == first && new_next == next) continue;
    New.SetReplyTo(new_to);
    New.SetFirstReply(new_first);
    New.SetNextReply(new_next);
    if (TResult r = New.SaveFixedHeader(); !r) return Fail(r.Code());
  }
  if (TResult r = New.UnlockHeader(); !r) return Fail(r.Code());
  return true;
}

bool TBasePack::WriteLastReads() {
  std::vector<TJamLastReadRec> old;
  int rc = ReadLastReadRecords(FindFileCaseless(OldPath + ".jlr"), &old);
  if (rc != kIoOk) return Fail(rc);
  rc = WriteLastReadRecords(NewPath + ".jlr", Users.Known ? LastReadsForUsers(old, Users.List, Map)
                                                           : RenumberLastReads(old, Map));
  return rc == kIoOk || Fail(rc);
}

// The renumbered mark beside the new files; a base without one gets none.
bool TBasePack::StageExportMark(bool* present) {
  uint32_t mark = 0;
  int rc = ReadExportMark(FindFileCaseless(OldPath + kExportMarkExt), present, &mark);
  if (rc == kIoOk && *present) rc = WriteExportMark(NewPath + kExportMarkExt, Map.MapExact(mark));
  return rc == kIoOk || Fail(rc);
}

}  // namespace

void PackMessageBases() {
  ProcessName("Packing Message Bases", true);
  ProcessStatus(psWorking, false);
  int64_t removed = 0, bases = 0;

  std::vector<TMsgBaseRec> records;
  if (ReadAllRecords(MsgBasesFileName(), &records)) {
    TPackUsers users;
    users.Known = ReadWholeUsers(UsersFileName(), &users.List);
    if (!users.Known) {
      WriteLog(2, '!', "  " + UsersFileName() +
                           " is missing, empty or torn: last-read records are kept, renumbered");
    }
    for (size_t i = 0; i < records.size(); ++i) {
      const TMsgBaseRec& base = records[i];
      ProcessResult(base.Name.Str(), false);
      ProcessProgress(static_cast<int64_t>(i + 1), static_cast<int64_t>(records.size()));
      ++bases;
      TBasePack pack(base, users);
      if (pack.Run()) removed += pack.Removed();
    }
  }

  ProcessResult("Removed |15" + IntToStr(removed) + " |07msgs in |15" + IntToStr(bases) +
                    " |07bases",
                true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
