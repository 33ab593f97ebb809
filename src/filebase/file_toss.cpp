#include "filebase/file_toss.h"

#include <memory>
#include <utility>
#include <vector>

#include "filebase/file_crc.h"
#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "filebase/file_id_diz.h"
#include "filebase/hatch_file.h"
#include "filebase/tic_area.h"
#include "filebase/tic_forward.h"
#include "filebase/tic_journal.h"
#include "filebase/tic_listing.h"
#include "filebase/wildcard.h"
#include "runner/globals.h"
#include "filebase/file_processes.h"
#include "runner/status.h"
#include "platform/write_failures.h"

namespace kelvo {
namespace {

// A file that is done with: one that cannot be deleted is logged and stays.
void DeleteDone(const std::string& name) {
  if (!DeleteFile(name)) WriteLog(1, '!', "    Cannot delete " + name);
}

using TListedFile = std::pair<int64_t, TFileListRec>;

std::string FullAddrText(const TNetAddress& a) {
  return IntToStr(a.Zone) + ":" + IntToStr(a.Net) + "/" + IntToStr(a.Node) + "." +
         IntToStr(a.Point);
}

// The entries of the base that REPLACES names; false (logged) when the
// listing cannot be opened.
bool FindReplaced(const TFileBaseRec& base, const std::string& mask,
                  std::vector<TListedFile>* found) {
  std::unique_ptr<TFileBuffer> dir;
  if (!OpenBuffered(dir, FileBaseListName(base, ".dir"), 8192, sizeof(TFileListRec),
                    bmOpenCreate, kShareFull)) {
    WriteLog(1, '!', "    Unable to open list file " + IntToStr(LastFileError));
    return false;
  }
  TFileListRec entry;
  int64_t position = 0;
  while (dir->ReadRecord(&entry)) {
    if ((entry.Flags & flfDeleted) == 0 && WildcardMatch(mask, entry.FileName.Str(), true)) {
      found->emplace_back(position, entry);
    }
    ++position;
  }
  (void)dir->Close();  // read only: nothing to write out
  return true;
}

// The TIC that goes on names the file as it is sent; the name it came with
// stays in an LFile line (the long name of FSC-0087) unless one is there.
void KeptUnderAnotherName(TPDKStringList& lines, const std::string& kept,
                          const std::string& received) {
  SetTicLine(lines, "File", kept);
  for (const std::string& line : lines.Items) {
    std::string key = TicKeyword(line);
    if (key == "LFILE" || key == "FULLNAME") return;
  }
  lines.Add("LFile " + received);
}

// What became of one TIC: handled (tossed, or bad), waiting in the inbound
// for a later run, or waiting with the rest of the toss (a full disk, a
// journal that could not be written, forwarding that could not finish).
enum class TTicOutcome { kHandled, kWaits, kStop };

// A list that could not be read is logged; the pair waits.
TTicOutcome Unreadable(const std::string& list) {
  WriteLog(1, '!', "    Cannot read " + list + " (error " + IntToStr(LastFileError) +
                       "); the pair waits");
  return TTicOutcome::kWaits;
}

// The file could not be put into the base (a full disk, a base directory
// that cannot be written): the pair waits in the inbound for a later run.
TTicOutcome CopyFailed(const std::string& target, int code) {
  WriteLog(1, '!', "    Cannot copy to base " + target + " (error " + IntToStr(code) +
                       "); the pair waits");
  // A full disk is counted where it happens; any other refusal counts too.
  if (code != kIoDiskWrite) CountWriteFailure();
  return code == kIoDiskWrite ? TTicOutcome::kStop : TTicOutcome::kWaits;
}

// Forwards the listed file, then deletes the pair from the inbound and
// ends its journal.
TTicOutcome ForwardAndFinish(const TTicInfo& info, const std::string& file_path,
                             const std::string& tic_path, const TFileBaseRec& base,
                             TPDKStringList& lines, TTicJournal& journal,
                             TTossCounters& counters) {
  const std::string kept = ListedFileName(info.File);
  if (kept != info.File) KeptUnderAnotherName(lines, kept, info.File);
  TForwardResult sent =
      ForwardTicTo(info.From, kept, base, lines, info.TicTime, &journal, &counters.Boxes);
  counters.Tossed += sent.Written;
  if (!sent.Complete) return TTicOutcome::kStop;
  // The data file first: a TIC left alone names its pair, a file does not.
  if (journal.SameSource(file_path)) DeleteDone(file_path);
  DeleteDone(tic_path);
  journal.Clear();
  return TTicOutcome::kHandled;
}

// One TIC of the inbound directory dir. Each failed check hands the pair to
// BadTic and ends here; a pair that cannot be handled now is left alone.
// resumed: the journal names this pair as one a killed run began, so a
// listing of its file is that run's, not a dupe.
TTicOutcome TossTic(const std::string& dir, const std::string& tic_name, TTicJournalKind kind,
                    TTicInfo& info, TTicJournal& journal, TTossCounters& counters,
                    bool resumed) {
  ProcessResult("Tossing " + tic_name, false);
  std::string tic_path = dir + tic_name;
  TPDKStringList lines;
  // Each TIC starts from the plain settings, so that one sender's overrides
  // (its bad directory) never apply to the next sender's pairs.
  LoadTicSettings("", info.Settings);
  info.KnownSender = false;
  if (!ReadTic(tic_path, lines, info)) return TTicOutcome::kWaits;
  const TTicSettings& s = info.Settings;
  WriteLog(1, '+', "    File " + info.File + " Area " + info.Area + " From " +
                       AddrToStr(info.From));

  // FILE comes from outside: only a plain name inside this directory is used.
  bool plain = IsPlainFileName(info.File) && info.File != "." && info.File != "..";
  std::string file_path = plain ? FindFileCaseless(dir + info.File) : "";
  auto bad = [&](const std::string& reason, bool keep_data = false) {
    BadTic(reason, file_path, tic_path, info, counters, keep_data);
    if (resumed) journal.Clear();
    return TTicOutcome::kHandled;
  };
  if (!plain || !FileExist(file_path)) return bad("filename");

  // A TIC that fails the receiver or sender checks may be forged: it must
  // not destroy the data file it names. The file checks come first, so a
  // file that fails them is kept too unless a configured node vouches for
  // the TIC with its password.
  std::string from = AddrToStr(info.From);
  TEchoNodeRec node;
  const TFound sender = LookupNodeByAddress(from, node);
  if (sender == TFound::kFailed) return Unreadable(EchoNodesFileName());
  bool vouched = sender == TFound::kFound && info.Pw == node.TicPassword.Str();
  if (s.CheckSize && !info.Size.empty() && FileSizeOf(file_path) != StrToInt(info.Size)) {
    return bad("file size", !vouched);
  }
  if (s.CheckCrc && !info.Crc.empty()) {
    uint32_t crc = 0;
    bool read = FileCrc32(file_path, &crc);
    if (!read || crc != static_cast<uint32_t>(HexToInt(info.Crc))) {
      WriteLog(3, '-', "    CRC " + IntToHex(crc, 8) + " TIC " + info.Crc);
      return bad("file CRC", !vouched);
    }
  }
  int aka = FindAKA(info.To);
  if (aka < 1) return bad("destination " + FullAddrText(info.To), true);
  if (sender == TFound::kFound) {
    if (info.Pw != node.TicPassword.Str()) return bad("TIC password", true);
    LoadTicSettings(from + "_", info.Settings);
    info.KnownSender = true;
    info.Sender = node;
  } else {
    if (!s.AllowUnsecure) return bad("from address", true);
    LoadTicSettings("", info.Settings);
  }

  TFileBaseRec base;
  if (info.Area.empty()) return bad("area");
  const TFound area = LookupFileBaseByTag(info.Area, base);
  if (area == TFound::kFailed) return Unreadable(FileBasesFileName());
  if (area == TFound::kFound) {
    if (info.KnownSender) {
      const TFound linked = LookupLink(LinkFileName(base), info.Sender.Index);
      if (linked == TFound::kFailed) return Unreadable(LinkFileName(base));
      if (linked == TFound::kNone) return bad("not linked", true);
    }
  } else {
    if (!s.AutoCreate) return bad("area");
    switch (CreateTicArea(info, aka, base)) {
      case TAreaCreation::kCreated:
        break;
      case TAreaCreation::kSkipped:
        return TTicOutcome::kWaits;
      case TAreaCreation::kFailed:
        return TTicOutcome::kStop;
      case TAreaCreation::kRefused:
        return bad("area");
    }
  }
  const std::string base_path = FileBaseDir(base);
  if (!DirExists(base_path)) return bad("fbase path");

  // The listing holds 70 characters: a longer name is kept, listed and
  // sent on under one that fits.
  const std::string kept = ListedFileName(info.File);
  std::vector<TListedFile> replaced;
  if (!info.Replaces.empty()) {
    std::string quoted = "\"" + info.Replaces + "\"";
    if (!s.AllowReplace) {
      WriteLog(2, '-', "    Replace " + quoted + " not allowed");
    } else if (IsCatchAllMask(info.Replaces)) {
      WriteLog(1, '!', "    Replace " + quoted + " refused: it matches every file");
    } else {
      WriteLog(2, '-', "    Replace " + quoted);
      // A mask that names one file names it as it is listed.
      bool exact = info.Replaces.find_first_of("*?") == std::string::npos;
      if (!FindReplaced(base, exact ? ListedFileName(info.Replaces) : info.Replaces, &replaced)) {
        return TTicOutcome::kWaits;
      }
    }
  }
  bool listed = false;
  if (replaced.empty()) {
    const TFound dupe = LookupDupeFile(base, kept, Config.FDupeScan == 2);
    if (dupe == TFound::kFailed) return Unreadable(FileBaseListName(base, ".dfx"));
    // The killed run that began this pair listed it: it is forwarded now.
    if (dupe == TFound::kFound && !resumed) return bad("file: dupe");
    listed = dupe == TFound::kFound;
  }
  if (!journal.Begin(kind, 0, tic_name, info.File, file_path, base.Index)) {
    return TTicOutcome::kStop;
  }

  if (!listed) {
    // The new file is in the base under a scratch name before anything it
    // replaces goes, so that a failed copy loses nothing.
    // A file of the same name in another case is the same file to the
    // sender (and to the BBS's users): it is replaced, not joined by a
    // second one.
    std::string target = FindFileCaseless(base_path + kept);
    std::string scratch = base_path + TossScratchName(kept);
    if (!CopyFile(file_path, scratch, true)) {
      const int code = LastFileError;
      DeleteDone(scratch);
      journal.Clear();
      return CopyFailed(target, code);
    }
    for (TListedFile& old : replaced) {
      WriteLog(1, '+', "    Replacing " + old.second.FileName.Str());
      if (!DeleteListedFile(base, old.first, old.second)) {
        // Listed twice it would be: the pair waits for a later run.
        WriteLog(1, '!', "    Cannot take " + old.second.FileName.Str() +
                             " off the listing; the file waits");
        DeleteDone(scratch);
        journal.Clear();
        return TTicOutcome::kWaits;
      }
    }
    if (!RenameFile(scratch, target)) {
      const int code = LastFileError;
      DeleteDone(scratch);
      journal.Clear();
      return CopyFailed(target, code);
    }

    TDescLines desc;
    TicDescription(target, lines, info, desc);
    int64_t size = info.Size.empty() ? FileSizeOf(target) : StrToInt(info.Size);
    if (!ListTicFile(base, kept, static_cast<int32_t>(size), s.Uploader, desc)) {
      journal.Clear();
      return TTicOutcome::kStop;
    }
    WriteLog(1, '+', "    Added to " + StripPipe(base.Name.Str()) +
                         (kept == info.File ? "" : " as " + kept));
    ++counters.Imported;
  }
  if (!journal.Listed(base.Index)) return TTicOutcome::kStop;
  return ForwardAndFinish(info, file_path, tic_path, base, lines, journal, counters);
}

// The pair the journal names, left by a run that was killed or stopped
// after it was listed: forwarded to the nodes that do not have it yet, then
// deleted. kStop when it still cannot be finished.
TTicOutcome ResumeListed(const std::string& dir, TTicJournal& journal, TTicInfo& info,
                         TTossCounters& counters) {
  const TTicJournalHeader& j = journal.Header();
  const std::string tic_path = dir + j.TicName.Str();
  const std::string file_path = dir + j.FileName.Str();
  TPDKStringList lines;
  if (!FileExist(tic_path) || !ReadTic(tic_path, lines, info)) {
    // The run got as far as deleting the TIC: only the data file may be left.
    if (journal.SameSource(file_path)) DeleteDone(file_path);
    journal.Clear();
    return TTicOutcome::kHandled;
  }
  TFileBaseRec base;
  const TFound found = LookupFileBaseByIndex(j.BaseIndex, base);
  if (found == TFound::kFailed) {
    Unreadable(FileBasesFileName());
    return TTicOutcome::kStop;
  }
  if (found == TFound::kNone) {
    // The base went meanwhile: the pair is tossed again as any other.
    WriteLog(1, '!', "    The base of " + j.FileName.Str() + " is gone; it is tossed again");
    journal.Clear();
    return TTicOutcome::kHandled;
  }
  WriteLog(1, '+', "    Forwarding " + j.FileName.Str() + " of an earlier run");
  return ForwardAndFinish(info, file_path, tic_path, base, lines, journal, counters);
}

// The copy into the base that a run killed or stopped before the file was
// listed left under its scratch name: nothing else removes it.
void RemoveStaleScratch(const TTicJournalHeader& j) {
  TFileBaseRec base;
  if (LookupFileBaseByIndex(j.BaseIndex, base) != TFound::kFound) {
    return;
  }
  const std::string scratch = FileBaseDir(base) + TossScratchName(ListedFileName(j.FileName.Str()));
  if (!FileExist(scratch)) return;
  WriteLog(2, '-', "    Removing " + scratch + ", the copy of an earlier run");
  DeleteDone(scratch);
}

}  // namespace

void TicDescription(const std::string& file_path, const TPDKStringList& lines,
                    const TTicInfo& info, TDescLines& desc) {
  desc.Clear();
  if (GetFileIdDiz(file_path, desc, TempPath) && desc.Count() > 0) return;
  desc.Clear();
  for (const std::string& line : lines.Items) {
    if (TicKeyword(line) == "LDESC") desc.Add(StripBoth(Copy(line, 6, 56), ' '));
  }
  if (desc.Count() > 0) return;
  desc.Add(info.Desc.empty() ? info.Settings.NoDesc : info.Desc);
}

void BadTic(const std::string& reason, const std::string& file_path, const std::string& tic_path,
            const TTicInfo& info, TTossCounters& counters, bool keep_data) {
  ++counters.Bad;
  const std::string& bad_dir = info.Settings.BadDir;
  // Only a regular file of the inbound is ever moved or deleted.
  bool data_is_file = !file_path.empty() && FileExist(file_path);
  if (bad_dir.empty()) {
    WriteLog(1, '!', "    Bad " + reason + "; Deleting");
    if (data_is_file && !keep_data) DeleteDone(file_path);
    DeleteDone(tic_path);
    return;
  }
  WriteLog(1, '!', "    Bad " + reason + "; Moved to " + bad_dir);
  std::string name = JustFile(file_path);
  if (!file_path.empty() && !(data_is_file && MoveFile(file_path, bad_dir + name))) {
    WriteLog(3, '!', "    Failed moving file");
  }
  // The TIC is named after its file; a TIC that named no plain file keeps
  // its own name, so nothing lands outside the bad directory.
  std::string tic_target = bad_dir + (file_path.empty() ? JustFile(tic_path) : name + ".tic");
  if (!MoveFile(tic_path, tic_target)) WriteLog(3, '!', "    Failed moving TIC file");
}

bool TossDirectory(const std::string& dir, TTicJournalKind kind, TTicInfo& info,
                   TTicJournal& journal, TTossCounters& counters) {
  if (dir.empty() || !DirExists(dir)) {
    ProcessResult("Inbound path \"" + dir + "\" missing", false);
    return true;
  }
  std::string inbound = DirSlash(dir);
  TPDKStringList tics;
  for (const DirEntry& e : ListDirectory(inbound)) {
    if (e.is_dir || !e.is_regular || UpperCase(JustExt(e.name)) != "TIC") continue;
    tics.Add(FormatDate(FileTimeToDateTime(e.mtime), "YYYYMMDDHHIISS") + " " + e.name);
  }
  tics.SortAscending();
  // The name is everything after the stamp, spaces and all.
  for (const std::string& item : tics.Items) {
    if (TossTic(inbound, item.substr(15), kind, info, journal, counters, false) ==
        TTicOutcome::kStop) {
      WriteLog(1, '!', "  The toss stops here; the rest waits for a later run");
      return false;
    }
  }
  return true;
}

bool ResumeTicToss(const TTicSettings& plain, TTicInfo& info, TTicJournal& journal,
                   TTossCounters& counters) {
  if (!journal.Load() || journal.Header().Kind == tjHatch) return true;
  // Whatever becomes of the pair, the copy a killed run began goes.
  if (journal.Header().Stage == tjChecked) RemoveStaleScratch(journal.Header());
  const TTicJournalKind kind = static_cast<TTicJournalKind>(journal.Header().Kind);
  const std::string dir =
      DirSlash(kind == tjUnsecure ? Config.InboundUnsecure.Str() : Config.InboundPath.Str());
  if (kind == tjUnsecure && !plain.UnsecureDir) {
    journal.Clear();
    return true;
  }
  TTicOutcome outcome = TTicOutcome::kHandled;
  if (journal.Header().Stage == tjListed) {
    outcome = ResumeListed(dir, journal, info, counters);
  } else if (FileExist(dir + journal.Header().TicName.Str())) {
    outcome = TossTic(dir, journal.Header().TicName.Str(), kind, info, journal, counters, true);
  }
  if (outcome == TTicOutcome::kStop) {
    WriteLog(1, '!', "  The toss stops here; the rest waits for a later run");
    return false;
  }
  // Whatever became of it, a pair that was not finished is tossed anew.
  if (journal.Active() && journal.Header().Stage == tjChecked) journal.Clear();
  return true;
}

void FileToss() {
  ProcessName("Toss FDN/TIC Files", true);
  ProcessStatus(psWorking, false);
  TTicInfo info;
  LoadTicSettings("", info.Settings);
  const TTicSettings plain = info.Settings;
  if (!plain.BadDir.empty() && !DirExists(plain.BadDir)) {
    ProcessResult("Bad dir does not exist " + plain.BadDir, true);
    ProcessStatus(psFatal, true);
    return;
  }
  if (plain.AutoCreate && (plain.DirPrefix.empty() || !DirExists(JustPath(plain.DirPrefix)))) {
    ProcessResult("Auto-create prefix path does not exist", true);
    ProcessStatus(psFatal, true);
    return;
  }
  TTossCounters counters;
  TTicJournal journal;
  // What a run that was killed began goes first.
  bool go = ResumeTicToss(plain, info, journal, counters);
  go = go && TossDirectory(Config.InboundPath.Str(), tjInbound, info, journal, counters);
  if (go && plain.UnsecureDir) {
    go = TossDirectory(Config.InboundUnsecure.Str(), tjUnsecure, info, journal, counters);
  }
  if (go) ProcessHatchFile(plain, journal, counters);
  ProcessResult("|15" + IntToCommaStr(counters.Imported) + " |07imported, |15" +
                    IntToCommaStr(counters.Tossed) + " |07tossed, |15" +
                    IntToCommaStr(counters.Bad) + " |07bad",
                true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
