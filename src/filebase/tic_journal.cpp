/*
 * Holds one pair's progress in memory as Rec and Nodes, and rewrites the journal through Write
 * when that state changes. Load restores it, Begin starts a pair or resumes the loaded one, Listed
 * moves it on to forwarding, and Clear ends it. ForwardTicTo, given the journal as its progress,
 * asks Done and Started about a node and reports back through Start and Finish. To resume a pair,
 * Load must run before Begin, which otherwise has nothing to match and drops the node records.
 */
#include "filebase/tic_journal.h"

#include <cstring>
#include <utility>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr char kSignature[4] = {'K', 'T', 'J', '1'};
// More nodes than any link file would name: a count past it is damage.
constexpr uint32_t kMaxNodes = 65536;

}  // namespace

TTicJournal::TTicJournal() : FileName(DataFileName(kTicJournalFile)) {}

bool TTicJournal::Load() {
  Active_ = false;
  Nodes.clear();
  if (!FileExist(FileName)) return false;
  std::string bytes;
  // One byte more than the largest valid journal, so that a longer file fails the exact size test
  // below instead of being cut to a length that passes.
  const size_t limit = sizeof Rec + static_cast<size_t>(kMaxNodes) * sizeof(TTicJournalNode) + 1;
  bool whole = ReadFileHead(FileName, limit, &bytes) && bytes.size() >= sizeof Rec;
  if (whole) std::memcpy(&Rec, bytes.data(), sizeof Rec);
  // The count is bounded before it is multiplied, and the length must then match exactly: two
  // nodes need 544 + 2 * 264 = 1072 bytes. After a failure Rec may hold damaged bytes, but Active_
  // is still false, so Begin does not compare against them.
  whole = whole && std::memcmp(Rec.Signature, kSignature, sizeof kSignature) == 0 &&
          Rec.Kind >= tjInbound && Rec.Kind <= tjHatch && Rec.Stage >= tjChecked &&
          Rec.Stage <= tjListed && Rec.NodeCount <= kMaxNodes &&
          bytes.size() == sizeof Rec + Rec.NodeCount * sizeof(TTicJournalNode);
  if (!whole) {
    const std::string aside = StripExt(FileName) + kDamagedJournalExt;
    WriteLog(1, '!', "Damaged " + FileName + " set aside as " + aside);
    // One that stays is found damaged again, and written over by the next
    // pair's journal.
    if (!RenameFile(FileName, aside)) WriteLog(1, '!', "Cannot rename " + FileName);
    return false;
  }
  Nodes.resize(Rec.NodeCount);
  if (Rec.NodeCount > 0) {
    std::memcpy(Nodes.data(), bytes.data() + sizeof Rec, Nodes.size() * sizeof(TTicJournalNode));
  }
  Active_ = true;
  return true;
}

bool TTicJournal::Begin(TTicJournalKind kind, uint32_t entry, const std::string& tic_name,
                        const std::string& file_name, const std::string& source,
                        uint16_t base_index) {
  // A pair tossed again after a kill keeps what its nodes have.
  const bool same = Active_ && Rec.Kind == kind && Rec.Entry == entry &&
                    Rec.TicName == tic_name && Rec.FileName == file_name;
  // A match also keeps SourceSize and SourceTime from the first attempt, so SameSource goes on
  // comparing with the file as it was then.
  if (!same) {
    std::memset(&Rec, 0, sizeof Rec);
    std::memcpy(Rec.Signature, kSignature, sizeof kSignature);
    Rec.Kind = kind;
    Rec.Entry = entry;
    Rec.TicName = tic_name;
    Rec.FileName = file_name;
    FileInfo info;
    // When this fails, size and time stay 0 from the memset and the journal is still written.
    if (CurrentEnv()->GetFileInfo(source, &info) == kIoOk) {
      Rec.SourceSize = info.size;
      Rec.SourceTime = info.mtime;
    }
    Nodes.clear();
  }
  // A resumed pair goes back to stage 1 even if it had been listed; its node records are not
  // touched by that.
  Rec.Stage = tjChecked;
  Rec.BaseIndex = base_index;
  return Write();
}

bool TTicJournal::Listed(uint16_t base_index) {
  Rec.Stage = tjListed;
  Rec.BaseIndex = base_index;
  return Write();
}

bool TTicJournal::Clear() {
  // The state in memory goes first, so it is gone even when the file cannot be deleted; a later
  // Load would then find that file again.
  Active_ = false;
  Nodes.clear();
  return !FileExist(FileName) || DeleteFile(FileName);
}

bool TTicJournal::SameSource(const std::string& source) const {
  FileInfo info;
  return CurrentEnv()->GetFileInfo(source, &info) == kIoOk && info.is_regular &&
         info.size == Rec.SourceSize && info.mtime == Rec.SourceTime;
}

TTicJournalNode* TTicJournal::Node(int32_t node) {
  return const_cast<TTicJournalNode*>(std::as_const(*this).Node(node));
}

const TTicJournalNode* TTicJournal::Node(int32_t node) const {
  for (const TTicJournalNode& n : Nodes) {
    if (n.Index == node) return &n;
  }
  return nullptr;
}

bool TTicJournal::Done(int32_t node) const {
  const TTicJournalNode* n = Node(node);
  return n != nullptr && n->Done == 1;
}

std::string TTicJournal::Started(int32_t node) const {
  const TTicJournalNode* n = Node(node);
  return n ? n->TicName.Str() : std::string();
}

bool TTicJournal::Start(int32_t node, const std::string& tic_name) {
  TTicJournalNode* n = Node(node);
  if (n == nullptr) {
    TTicJournalNode fresh{};
    fresh.Index = node;
    Nodes.push_back(fresh);
    // Taken after push_back, which may move the records and leave older pointers into Nodes
    // dangling.
    n = &Nodes.back();
  }
  // A resumed run passes back the name that Started gave it, and that needs no new write.
  if (n->TicName == tic_name) return true;
  n->TicName = tic_name;
  return Write();
}

bool TTicJournal::Finish(int32_t node) {
  TTicJournalNode* n = Node(node);
  if (n == nullptr) return false;
  // If the write fails, the file still has the node as started but not done, so a later run sends
  // it again under the same TIC name.
  n->Done = 1;
  return Write();
}

bool TTicJournal::Write() {
  // Set here from Nodes and nowhere else, since Load checks the file's length against it.
  Rec.NodeCount = static_cast<uint32_t>(Nodes.size());
  std::string bytes(reinterpret_cast<const char*>(&Rec), sizeof Rec);
  if (!Nodes.empty()) {
    bytes.append(reinterpret_cast<const char*>(Nodes.data()), Nodes.size() * sizeof(TTicJournalNode));
  }
  if (!ReplaceFileBytes(FileName, bytes.data(), bytes.size())) {
    WriteLog(1, '!', "    Cannot write " + FileName + " (error " + IntToStr(LastFileError) + ")");
    return false;
  }
  Active_ = true;
  return true;
}

}  // namespace kelvo
