// Every file and directory that Kelvo keeps between two of its runs, or
// that a run which was killed or met a full disk leaves behind: what each
// holds, who writes it and who removes it. The names of Kelvo's own files
// are made here; the few whose names belong to another part (the BBS's
// data files, the outbound of the FTN standards) are listed with the
// header that makes them.
//
// The data directory (Config.DataPath):
//   echodupes.dat  The duplicate ring of the echomail import (TPKTDupe):
//                  8-byte keys. Synced in place after every batch, replaced
//                  whole at the end of the import. Never removed.
//   echotoss.dat   The toss journal (TTossJournal): one record per packet
//                  in progress, with the stores of a batch that has not
//                  gone out yet. Written by the import before and after
//                  each batch; removed by the import when no packet is in
//                  progress.
//   echofwd.dat    The forwarding journal (TForwardJournal): the size of
//                  each link packet in outlink/ at the last commit, and the
//                  commit before in a second slot. Written by the import at
//                  each commit; trimmed after the bundling, never removed.
//   posttext.dat   The journal of PostTextFiles (msgbase/post_journal.h):
//                  one record per message about to be posted. Removed when
//                  the process ends; the next run learns from one a killed
//                  run left which posts landed.
//   nodelist.$$$   The nodelist being merged (MergeNodeLists), renamed over
//                  nodelist.txt when whole; one a stopped run left is
//                  removed by the next merge before it begins.
//   hatch.dat      Files the sysop asks to hatch; read and removed by
//                  FileToss (filebase/hatch_file.h) once every entry is
//                  hatched. One a stopped run leaves is hatched on from the
//                  entry tictoss.dat names.
//   tictoss.dat    The file echo toss journal (TTicJournal): the one TIC
//                  pair (or hatch.dat entry) between its checks and the
//                  end of its forwarding, with the nodes that have it.
//                  Written by FileToss at each step of the pair; removed
//                  when the pair is done. A run that finds it finishes the
//                  pair first.
//   *.bad          A journal found damaged (echotoss.bad, echofwd.bad,
//                  tictoss.bad), copied aside for the sysop and never read again. Removed
//                  by the sysop.
//   *.tmp          A file being replaced whole (ReplaceFileBytes): written,
//                  then renamed over the file. Removed by the replacement
//                  when it fails; one a kill left is written over next time.
//
// Beside a list the file processes write (allfiles.txt, the top lists):
//   <list>.tmp     The new list, renamed over the old one once whole;
//                  removed when it could not be written whole.
//
// The system directory (Config.SystemPath):
//   kelvo.lck      The run lock: a run holds an flock on it from before it
//                  empties the scratch directory to its end, so that a
//                  second run leaves the BBS to the first. Never removed;
//                  the lock goes with the run, a killed one too.
//   temputil/      The scratch directory (TempPath). Emptied at every start,
//                  by the echomail import and export, and by the shutdown
//                  of a run a stop signal ended.
//     msgbuf.tmp   The text of a long message being composed (TJamBase's
//                  spill file); deleted when the base closes.
//     msgpacktemp.*  The base a pack builds (PackMessageBases).
//   outlink/       The echomail import's link packets (and AreaFix rescans):
//                  copies forwarded to linked nodes, committed to
//                  echofwd.dat. Put back to their last commit by the next
//                  import when a run stopped; moved into send jobs by the
//                  bundling.
//   outsend/<job>/ A send job (send_job.h): one link packet on its way into
//                  the outbound, and "target", the note of the bundle or
//                  raw packet it goes to. Removed by the bundling once the
//                  packet is there; a later bundling finishes one a run left.
//   inbundle/<bundle>/  A bundle unpacked by the import (bundle_stage.h),
//                  and "bundle.ok", written once every packet is there and
//                  before the bundle leaves the inbound: the bundle's name,
//                  then its size and time (so that a later bundle of the
//                  same name is not taken for it). Removed once its
//                  packets are tossed; an unmarked one by the next import.
//   outhold/       Link packets and routed netmail for a node whose mailer
//                  was busy (its .bsy flag held); sent and removed by the
//                  next bundling.
//
// Beside the bases:
//   <base>.<ext>.new, <base>.commit  A base replaced whole (a pack): the new
//                  files and the commit marker (data/base_replace.h); the
//                  next open of the base finishes a committed replacement,
//                  the next replacement removes uncommitted files.
//   <listing>.lst.commit  The same for a file base listing
//                  (filebase/listing_replace.h); finished at every start.
//   <base>.xlr     The export mark of a message base (msgbase/export_mark.h).
//
// In a file base's directory: ".<file>.tmp", a file echo's file being
// copied in by FileToss (filebase/tic_listing.h), renamed to its name once
// whole. One a killed or stopped run left is removed by the next FileToss
// (tictoss.dat names it); MassUpload never lists one.
//
// The semaphore directory: the scan flags "echomail.out", "netmail.out",
// "qwkmail.out", "newsmail.out" and "echomail.in" (msgbase/scan_flags.h):
// raised by posting, cleared by the export and the import.
//
// The outbound: "<node>.bsy", a node's busy flag (echomail/busy_flag.h),
// held while its outbound files change and given back by the shutdown of a
// run that ends while it holds one; one that names a process that is gone
// is taken over.
#ifndef KELVO_DATA_AT_REST_FILES_H_
#define KELVO_DATA_AT_REST_FILES_H_

#include <string>

namespace kelvo {

// In the data directory (DataFileName).
constexpr const char* kDupeFileName = "echodupes.dat";
constexpr const char* kTossJournalFile = "echotoss.dat";
constexpr const char* kForwardJournalFile = "echofwd.dat";
constexpr const char* kTicJournalFile = "tictoss.dat";
// A damaged journal is kept under its name with this instead of ".dat".
constexpr const char* kDamagedJournalExt = ".bad";

// In the system directory.
constexpr const char* kRunLockFile = "kelvo.lck";

// In the scratch directory.
constexpr const char* kSpillFileName = "msgbuf.tmp";
constexpr const char* kPackTempBase = "msgpacktemp";

// In a send job's directory and a bundle's staging directory.
constexpr const char* kSendTargetFile = "target";
constexpr const char* kStageMarker = "bundle.ok";

// The directories beside the scratch directory, with "/".
std::string ForwardPacketPath();  // outlink/
std::string SendJobRoot();        // outsend/
std::string BundleStageRoot();    // inbundle/
std::string HeldMailPath();       // outhold/

}  // namespace kelvo

#endif  // KELVO_DATA_AT_REST_FILES_H_
