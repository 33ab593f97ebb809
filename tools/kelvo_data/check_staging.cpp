/*
 * Reports what interrupted runs left behind: journals, staging directories, scratch files and the
 * traces of a stopped pack. CheckJournals covers the whole system and first sets the shared
 * TempPath, on which the places of the staging directories depend. CheckReplacement is called for
 * one base at a time by the checks of listings and message bases. Each finding is added with the
 * default mend state, so --fix changes nothing here, and most messages say which later run deals
 * with the remains.
 */
#include "check_staging.h"

#include <cstring>

#include "common/paths.h"
#include "common/strings.h"
#include "data/at_rest_files.h"
#include "data/data_files.h"
#include "echomail/forward_journal.h"
#include "echomail/toss_journal.h"
#include "msgbase/post_journal.h"
#include "runner/globals.h"

namespace kelvo::data_tool {

namespace {

// Counts the regular files directly in the directory; what lies in its subdirectories is not
// counted.
int64_t PlainFiles(TCheckTree& tree, const std::string& dir) {
  int64_t n = 0;
  for (const DirEntry& e : tree.List(dir)) n += e.is_regular;
  return n;
}

// One takes the singular and everything else the plural, zero included.
std::string Count(int64_t n, const char* one, const char* many) {
  return IntToStr(n) + " " + (n == 1 ? one : many);
}

void CheckTossJournal(TCheckTree& tree, TCheckReport& report) {
  const std::string name = DataFileName(kTossJournalFile);
  // No journal means that no toss was interrupted.
  if (!tree.IsFile(name)) return;
  std::string bytes;
  if (!ReadPlainFile(name, &bytes)) {
    report.Add(name, "cannot be read");
    return;
  }
  int64_t packets = 0;
  // The journal is accepted only if it is a whole number of records and each begins with the
  // signature. An empty file passes with no packets and so gives no finding.
  bool ours = bytes.size() % sizeof(TTossJournalRec) == 0;
  for (size_t at = 0; ours && at < bytes.size(); at += sizeof(TTossJournalRec)) {
    TTossJournalRec rec;
    // Copied out because the bytes of a string need not be aligned for the record type.
    std::memcpy(&rec, bytes.data() + at, sizeof rec);
    ours = std::memcmp(rec.Signature, "KTJ4", 4) == 0;
    // A record counts only if its signature held and it names a packet. The first wrong signature
    // also ends the loop, and the packets counted until then are not reported.
    packets += ours && rec.Packet.Length() > 0;
  }
  if (!ours) {
    report.Add(name, "is not a toss journal of this version (" +
                         IntToStr(static_cast<int64_t>(bytes.size())) + " bytes)");
  } else if (packets > 0) {
    report.Add(name, "the toss of " + Count(packets, "packet", "packets") +
                         " was interrupted; the next ImportEchoMail goes on with it");
  }
}

void CheckForwardJournal(TCheckTree& tree, TCheckReport& report) {
  const std::string name = DataFileName(kForwardJournalFile);
  // The journal and the packet directory are looked at separately: packets can wait in the
  // directory when there is no journal, and both can give a finding in one run.
  if (tree.IsFile(name)) {
    std::string bytes;
    TForwardCommit last;
    // Three outcomes are told apart: unreadable, readable but not a valid journal, and valid with
    // packets committed. A valid journal whose last commit names no packets is passed over.
    if (!ReadPlainFile(name, &bytes)) {
      report.Add(name, "cannot be read");
    } else if (!ReadForwardCommit(bytes, &last)) {
      report.Add(name, "is not a forwarding journal of this version, or is damaged (" +
                           IntToStr(static_cast<int64_t>(bytes.size())) + " bytes)");
    } else if (!last.Packets.empty()) {
      report.Add(name, "an interrupted import committed " +
                           Count(static_cast<int64_t>(last.Packets.size()), "link packet", "link packets") +
                           " that the next ImportEchoMail sends");
    }
  }
  const std::string dir = ForwardPacketPath();
  int64_t packets = PlainFiles(tree, dir);
  if (packets > 0) {
    report.Add(dir, Count(packets, "link packet waits", "link packets wait") +
                        " from an interrupted import; the next ImportEchoMail bundles them");
  }
}

// Each file in the directory is counted as one packet, whatever its name.
void CheckHeldMail(TCheckTree& tree, TCheckReport& report) {
  const std::string dir = HeldMailPath();
  int64_t packets = PlainFiles(tree, dir);
  if (packets > 0) {
    report.Add(dir, Count(packets, "packet waits", "packets wait") +
                        " for nodes that were busy; the next run sends them");
  }
}

void CheckPostJournal(TCheckTree& tree, TCheckReport& report) {
  const std::string name = DataFileName(kPostJournalFile);
  const int64_t size = tree.Size(name);
  // A size below zero means that there is no journal. Any journal that exists is reported, even an
  // empty one, which reads as "0 posts".
  if (size < 0) return;
  // The division drops a record that was only partly written, so two and a half records count as 2
  // posts.
  const int64_t posts = size / static_cast<int64_t>(sizeof(TPostJournalRec));
  report.Add(name, "PostTextFiles was interrupted with " + Count(posts, "post", "posts") +
                       " under way; the next PostTextFiles settles them");
}

// Send jobs and unpacked bundles are each a directory of their own, so loose files beside them do
// not count.
int64_t Subdirectories(TCheckTree& tree, const std::string& dir) {
  int64_t n = 0;
  for (const DirEntry& e : tree.List(dir)) n += e.is_dir;
  return n;
}

void CheckSendJobs(TCheckTree& tree, TCheckReport& report) {
  const std::string dir = SendJobRoot();
  int64_t jobs = Subdirectories(tree, dir);
  // The number of directories is given as the number of packets, one for each job.
  if (jobs > 0) {
    report.Add(dir, Count(jobs, "packet is", "packets are") +
                        " half way into the outbound; the next bundling finishes the move");
  }
}

void CheckUnpackedBundles(TCheckTree& tree, TCheckReport& report) {
  const std::string dir = BundleStageRoot();
  int64_t bundles = Subdirectories(tree, dir);
  if (bundles > 0) {
    report.Add(dir, Count(bundles, "bundle", "bundles") +
                        " unpacked by an interrupted import; the next ImportEchoMail tosses them");
  }
}

// A journal found damaged is copied aside for the sysop and never read again.
void CheckDamagedJournals(TCheckTree& tree, TCheckReport& report) {
  for (const char* journal : {kTossJournalFile, kForwardJournalFile}) {
    // The name of the copy is the journal's with another extension, so a new journal can stand
    // beside it and both are checked in the same run.
    const std::string name = DataFileName(StripExt(journal) + kDamagedJournalExt);
    if (tree.IsFile(name)) {
      report.Add(name, std::string("a damaged ") + journal +
                           " set aside by the import; look at the log of that run, then remove it");
    }
  }
}

}  // namespace

// TempPath is a global that this call changes and does not restore. It has to be set before the
// checks below, which ask for their directories without passing any path.
void CheckJournals(TCheckTree& tree, TCheckReport& report) {
  // The staging directories lie beside the scratch directory, as a run
  // places them.
  TempPath = DirSlash(tree.Cfg().SystemPath.Str()) + "temputil/";
  CheckTossJournal(tree, report);
  CheckForwardJournal(tree, report);
  CheckDamagedJournals(tree, report);
  CheckUnpackedBundles(tree, report);
  CheckSendJobs(tree, report);
  CheckHeldMail(tree, report);
  CheckPostJournal(tree, report);
  // Only files directly in the scratch directory count, so a directory inside it gives no finding.
  int64_t scratch = PlainFiles(tree, TempPath);
  if (scratch > 0) {
    report.Add(TempPath, Count(scratch, "file is", "files are") +
                             " left in the scratch directory; the next start empties it");
  }
}

// The commit marker decides how the remains are read. With it, the new files are the valid ones
// and a later run must finish the work; without it, the old files still stand and the staged ones
// are left over. Callers test the same marker afterwards and skip their own comparison while it
// exists.
void CheckReplacement(TCheckTree& tree, TCheckReport& report, const std::string& base_path,
                      const TReplaceSet& set) {
  const std::string marker = CommitMarkerName(base_path, set);
  const bool committed = tree.IsFile(marker);
  // A set with a LockExt has its new contents written into the existing files; a set without one
  // is put in place by renames. The two need different warnings, because only the first can leave
  // a file that is part old and part new.
  if (committed && set.LockExt != nullptr) {
    // A JAM base keeps its files: the pack writes the new ones into them.
    report.Add(marker, "a pack stopped while it wrote its new files into the base's own files: "
                       "the base reads part old and part new until the next run of Kelvo that "
                       "opens it writes them in again; what the BBS writes into the base before "
                       "then is lost");
  } else if (committed) {
    report.Add(marker, "a pack committed its new files but did not put them all in place; the "
                       "next run finishes the renames");
  }
  for (int i = 0; i < set.Count; ++i) {
    const std::string staged = StagedFileName(base_path, set.Exts[i]);
    // After a commit the staged files are still needed to finish the pack, so they are not
    // reported as left over. Without a marker each one found is a finding of its own: two staged
    // files give two.
    if (!committed && tree.IsFile(staged)) {
      report.Add(staged, "a pack that stopped before its commit (or once the base was whole "
                         "again) left this file; the base is whole and the next pack removes it");
    }
  }
}

}  // namespace kelvo::data_tool
