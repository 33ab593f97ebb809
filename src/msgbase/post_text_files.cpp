// PostTextFiles: posts text files as messages. Each file named in the INI
// section (file1_name, file2_name ... up to totalfiles) becomes one message
// in the base of its file N_baseidx, from, to and with the subject of its
// own keys; file N_delfile deletes the file once its message is saved.
//
// Every post is noted in the journal (post_journal.h) before its message
// goes into the base. A run that was killed is finished by the next one:
// a file to be deleted whose message landed is deleted and not posted a
// second time, and each base posted to has its active count counted again.
// A file that is posted on every run is posted again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/jam_crc.h"
#include "common/net_address.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/at_rest_files.h"
#include "data/msg_base.h"
#include "msgbase/msg_processes.h"
#include "msgbase/open_base.h"
#include "msgbase/post_journal.h"
#include "msgbase/post_message.h"
#include "msgbase/scan_flags.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "PostTextFiles";

// Every line of the file, each whole: the file is the message's text, and
// a message keeps its bytes. False when it cannot be opened.
bool ReadTextLines(const std::string& name, std::vector<std::string>* lines) {
  lines->clear();
  TTextReader text;
  if (!text.Open(name)) return false;
  std::string line;
  while (text.ReadLine(&line, std::string::npos)) lines->push_back(line);
  text.Close();
  return true;
}

enum class TLanded { kYes, kNo, kUnknown };

// The base of a post as it is on disk (never made here).
std::unique_ptr<TJamBase> OpenPostedBase(int32_t index, bool* missing) {
  *missing = true;
  TMsgBaseRec base;
  if (FindMsgBaseByIndex(index, base) < 0 || !FileExist(FindFileCaseless(MsgBasePath(base) + ".jhr"))) return nullptr;
  *missing = false;
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(MsgBasePath(base));
  jam->SetSpillFile(TempPath + kSpillFileName);
  if (!jam->OpenBase()) return nullptr;
  return jam;
}

// Whether the message a record notes is in its base: at the number it was
// given or, when a pack has renumbered the base since (a run purges and
// packs before it posts), at a lower one, found by its date written and
// subject. A message is taken for one record only: claimed holds the
// numbers of that base already taken, the records being settled in the
// order they were written.
TLanded Landed(const TPostJournalRec& r, std::set<int64_t>* claimed) {
  bool missing = false;
  std::unique_ptr<TJamBase> jam = OpenPostedBase(r.BaseIndex, &missing);
  if (!jam) return missing ? TLanded::kNo : TLanded::kUnknown;
  auto is_noted = [&](int64_t n) {
    // An index entry that is deleted or points nowhere reads as not there.
    if (claimed->count(n) != 0 || !jam->SeekExactNumber(n) || !jam->LoadCurrentHeader() ||
        jam->GetMsgNumber() != n || jam->HasDeletedFlag() ||
        DateTimeToUnix(jam->GetWritten()) != r.Written) {
      return false;
    }
    return jam->LoadCurrentMsg() && JamCrc(jam->GetSubject()) == r.SubjectCrc;
  };
  int64_t found = 0;
  if (is_noted(r.MsgNumber)) {
    found = r.MsgNumber;
  } else {
    const int64_t first = jam->BaseMsgNumber();
    for (int64_t n = std::min<int64_t>(r.MsgNumber, jam->HighMsgNumber() + 1) - 1; n >= first; --n) {
      if (is_noted(n)) {
        found = n;
        break;
      }
    }
  }
  if (found == 0) return TLanded::kNo;
  claimed->insert(found);
  return TLanded::kYes;
}

// The active count of a base posted to, counted again from its index.
bool Recount(int32_t index) {
  bool missing = false;
  std::unique_ptr<TJamBase> jam = OpenPostedBase(index, &missing);
  if (!jam) return missing;
  if (!jam->LockHeader()) return false;
  uint32_t was = 0;
  bool ok = jam->RecountActiveMsgs(&was).ok();
  if (ok && was != jam->ActiveMsgCount()) {
    WriteLog(2, '!', "   Header info of " + jam->BasePath() + " counts " + IntToStr(was) +
                         " active messages, the index " + IntToStr(jam->ActiveMsgCount()) +
                         ": corrected");
  }
  ok = jam->UnlockHeader() && ok;
  jam->CloseBase();
  return ok;
}

class TPostRun {
 public:
  // Settles what a run that stopped left in the journal.
  void Recover();
  // Posts file n; true when a message was posted.
  bool PostFile(int32_t n);
  // Removes the journal once every post it notes is settled.
  void Finish();

 private:
  // A post of the run that stopped, of a file to be deleted once posted,
  // that landed.
  const TPostJournalRec* LandedBefore(int32_t n, uint32_t name_crc) const;
  bool SameFile(const TPostJournalRec& r, const std::string& name) const {
    return FileSizeOf(name) == r.Size && FileTimeOf(name) == r.FileTime;
  }

  std::vector<TPostJournalRec> LandedPosts;
  bool Unsettled = false;  // the journal must stay for the next run
};

void TPostRun::Recover() {
  std::vector<TPostJournalRec> records;
  if (!ReadPostJournal(&records)) {
    WriteLog(1, '!', "   Cannot read " + PostJournalName() + "; it is kept");
    Unsettled = true;
    return;
  }
  std::set<int32_t> bases;
  std::map<int32_t, std::set<int64_t>> claimed;  // by base
  for (const TPostJournalRec& r : records) {
    bases.insert(r.BaseIndex);
    switch (Landed(r, &claimed[r.BaseIndex])) {
      case TLanded::kYes:
        LandedPosts.push_back(r);
        break;
      case TLanded::kNo:
        break;
      case TLanded::kUnknown:
        Unsettled = true;
        break;
    }
  }
  for (int32_t index : bases) {
    if (!Recount(index)) Unsettled = true;
  }
  for (const TPostJournalRec& r : LandedPosts) {
    TMsgBaseRec base;
    if (FindMsgBaseByIndex(r.BaseIndex, base) < 0) continue;
    const std::string flag = ScanFlagName(base);
    if (!flag.empty() && !RaiseScanFlag(flag)) {
      WriteLog(2, '!', "   Cannot create scan flag " + ScanFlagPath(flag));
    }
  }
}

const TPostJournalRec* TPostRun::LandedBefore(int32_t n, uint32_t name_crc) const {
  for (const TPostJournalRec& r : LandedPosts) {
    if (r.FileNumber == n && r.NameCrc == name_crc && r.DeleteFile != 0) return &r;
  }
  return nullptr;
}

bool TPostRun::PostFile(int32_t n) {
  const std::string key = "file" + IntToStr(n);
  auto get = [&](const char* suffix, const char* def) {
    return IniFile->ReadString(kSection, key + suffix, def);
  };
  const std::string name = IniFile->ReadFileName(kSection, key + "_name", "");
  const uint32_t name_crc = JamCrc(name);
  const bool delete_file = IniFile->ReadBoolean(kSection, key + "_delfile", false);
  if (const TPostJournalRec* before = LandedBefore(n, name_crc)) {
    // Posted by the run that stopped; only its deletion is left to do. A
    // file put there since is another one.
    if (!FileExist(name)) return false;
    if (SameFile(*before, name)) {
      WriteLog(2, '+', "   File " + name + " was posted by the run that stopped");
      if (!DeleteFile(name)) WriteLog(2, '!', "   Cannot delete " + name);
      return false;
    }
  }
  if (name.empty() || !FileExist(name)) {
    WriteLog(2, '!', "   File " + name + " not found");
    return false;
  }
  const int32_t index = IniFile->ReadInteger(kSection, key + "_baseidx", -1);
  TMsgBaseRec base;
  if (index == -1 || FindMsgBaseByIndex(index, base) < 0) {
    WriteLog(2, '!', "   Invalid BaseIdx: " + IntToStr(index));
    return false;
  }
  const std::string from = get("_from", "");
  const std::string to = get("_to", "");
  const std::string subject = get("_subj", "");
  TNetAddress dest;
  StrToAddr(get("_addr", "0:0/0"), dest);
  if (from.empty() || to.empty()) {
    WriteLog(2, '!', "   Invalid From to To: " + from + "/" + to);
    return false;
  }

  TPostJournalRec note{};
  std::memcpy(note.Signature, "KPT1", 4);
  note.FileNumber = n;
  note.NameCrc = name_crc;
  note.Size = FileSizeOf(name);
  note.FileTime = FileTimeOf(name);
  note.BaseIndex = index;
  note.SubjectCrc = JamCrc(subject.substr(0, 100));
  note.DeleteFile = delete_file ? 1 : 0;
  std::vector<std::string> lines;
  if (!ReadTextLines(name, &lines)) {
    WriteLog(2, '!', "   File " + name + " not found");
    return false;
  }
  // An empty file has nothing to lose; any other is deleted only once its
  // message is in the base.
  if (lines.empty()) {
    if (delete_file && !DeleteFile(name)) WriteLog(1, '!', "   Cannot delete " + name);
    return false;
  }
  bool noted = false;
  bool posted = PostMessage(base, from, to, subject, dest, lines,
                            [&](uint32_t number, uint32_t written) {
                              note.MsgNumber = number;
                              note.Written = written;
                              noted = AppendPostJournal(note);
                              if (!noted) {
                                WriteLog(1, '!', "   Cannot write " + PostJournalName());
                              }
                              return noted;
                            });
  if (!posted && noted) {
    // The save failed after the note: the message may be in the base all
    // the same (its header info not written), and its count is checked.
    std::set<int64_t> none;
    const TLanded landed = Landed(note, &none);
    if (landed == TLanded::kUnknown || !Recount(index)) Unsettled = true;
    posted = landed == TLanded::kYes;
  }
  if (!posted) {
    WriteLog(2, '!', "   Error posting");
    return false;
  }
  WriteLog(1, '+', "   Post: " + IntToStr(index) + " Subj: " + subject);
  if (delete_file && !DeleteFile(name)) WriteLog(2, '!', "   Cannot delete " + name);
  return true;
}

void TPostRun::Finish() {
  if (Unsettled) {
    WriteLog(1, '!', "   " + PostJournalName() + " is kept for the next run");
    return;
  }
  if (!RemovePostJournal()) WriteLog(1, '!', "   Cannot delete " + PostJournalName());
}

}  // namespace

void PostTextFiles() {
  ProcessName("Post Messages", true);
  ProcessStatus(psWorking, false);
  int64_t posted = 0;
  if (IniFile) {
    TPostRun run;
    run.Recover();
    const int32_t total = IniFile->ReadInteger(kSection, "totalfiles", 0);
    for (int32_t n = 1; n <= total; ++n) {
      if (total > 0) ProcessProgress(n, total);
      if (run.PostFile(n)) ++posted;
    }
    run.Finish();
  }
  ProcessResult("|07Posted |15" + IntToStr(posted) + " |07Msgs", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
