/*
 * Checks one JAM message base by comparing two views of its ".jhr": the headers that the index
 * entries lead to, and those found by walking the file from front to back. Run goes through the
 * steps in a fixed order, since each reads what the earlier ones stored in the members: open and
 * lock, read the index, walk, judge the entries, then plan a corrected index. Problems are
 * gathered first and reported last, because a single mend answers for all the mendable ones. The
 * plan is worked out without --fix too, but only Mend writes.
 */
#include "check_jam.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/file_access.h"
#include "common/jam_crc.h"
#include "common/jam_lock.h"
#include "common/strings.h"
#include "msgbase/jam_records.h"

namespace kelvo::data_tool {

namespace {

constexpr uint32_t kNoOffset = 0xFFFFFFFF;
// Header offsets from 2 GiB on read as deleted entries, as every reader
// here takes them.
constexpr uint32_t kFirstDeletedOffset = 0x80000000;
// The least that is read at a time, unless the file ends sooner; a single longer read makes the
// window as long as itself.
constexpr int64_t kWindowSize = 1 << 20;

// Reads of one open file through a window, so that a big ".jhr" is walked
// without holding it whole.
class TByteWindow {
 public:
  TByteWindow(File* file, int64_t size) : F(file), FileSize(size) {}

  int64_t Size() const { return FileSize; }

  bool Get(int64_t offset, size_t n, void* out) {
    // The sum is made in 64 bits, so offsets and lengths taken from damaged headers cannot wrap
    // round and pass this test.
    if (offset < 0 || offset + static_cast<int64_t>(n) > FileSize) return false;
    if (!Covers(offset, n) && !Load(offset, n)) return false;
    std::memcpy(out, Buf.data() + (offset - Start), n);
    return true;
  }

  // The offset of the next "JAM" signature at or after from; -1 when none.
  int64_t FindSignature(int64_t from) {
    // The NUL belongs to the signature, so the search compares four bytes.
    static const char kSig[4] = {'J', 'A', 'M', 0};
    while (from + 4 <= FileSize) {
      if (!Covers(from, 4) && !Load(from, 4)) return -1;
      const char* begin = Buf.data() + (from - Start);
      const char* end = Buf.data() + Buf.size();
      const char* at = std::search(begin, end, kSig, kSig + 4);
      if (at != end) return Start + (at - Buf.data());
      // The last three bytes may begin a signature that the next window ends.
      from = Start + static_cast<int64_t>(Buf.size()) - 3;
      if (Start + static_cast<int64_t>(Buf.size()) >= FileSize) return -1;
    }
    return -1;
  }

 private:
  bool Covers(int64_t offset, size_t n) const {
    return offset >= Start && offset + static_cast<int64_t>(n) <= Start + static_cast<int64_t>(Buf.size());
  }
  bool Load(int64_t offset, size_t n) {
    // Both callers have checked that n bytes from offset lie within the file, so the cut at the
    // file's end still leaves at least n.
    int64_t want = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(n), kWindowSize),
                                     FileSize - offset);
    Buf.resize(static_cast<size_t>(want));
    size_t got = 0;
    if (F->Seek(offset) != kIoOk || F->Read(Buf.data(), Buf.size(), &got) != kIoOk ||
        got != Buf.size()) {
      // An emptied window covers no byte, so the next read loads afresh and does not take
      // half-read data for good.
      Buf.clear();
      Start = 0;
      return false;
    }
    Start = offset;
    return true;
  }

  File* F;
  int64_t FileSize;
  int64_t Start = 0;
  std::vector<char> Buf;
};

struct THeaderAt {
  int64_t Offset = 0;
  TJamMsgHeader H{};
};

// What an index entry leads to: kEmpty has no offset or a deleted one, kNowhere an offset without
// a whole header, kOther a header with another message number, kGood the header of the entry's own
// number.
enum class TEntryState { kEmpty, kNowhere, kOther, kGood };

struct TEntryLook {
  TEntryState State = TEntryState::kEmpty;
  TJamMsgHeader H{};
};

// One problem found, before --fix had its say.
struct TJamProblem {
  std::string File;
  std::string Text;
  bool Mendable = false;
};

// The check of one base, good for one Run: the lists below are filled as it goes and never
// cleared. The tree, report and file names are references and must outlive it.
class TJamCheck {
 public:
  TJamCheck(TCheckTree& tree, TCheckReport& report, const TJamFiles& files, bool fix)
      : Tree(tree), Report(report), Files(files), Fix(fix) {}

  void Run();

 private:
  bool OpenHeaders();
  void ReadIndex();
  void WalkHeaders();
  bool WholeHeader(int64_t offset, TJamMsgHeader* h);
  TEntryLook Look(const TJamIndexRec& e, int64_t number);
  void CheckEntries();
  void CheckLiveMessage(int64_t number, int64_t offset, const TJamMsgHeader& h);
  void FindUnindexed();
  void PlanIndex();
  TJamIndexRec EntryFor(int64_t number);
  int64_t LiveCount(const std::vector<TJamIndexRec>& entries);
  bool Mend(std::string* done);
  void Problem(const std::string& file, const std::string& text, bool mendable) {
    Problems.push_back(TJamProblem{file, text, mendable});
  }

  TCheckTree& Tree;
  TCheckReport& Report;
  const TJamFiles& Files;
  bool Fix;

  TSharedFile Jhr;  // open while the check runs: the JAM lock goes with it
  bool Writable = false;
  std::unique_ptr<TByteWindow> Window;
  TJamHeaderInfo Info{};
  // The number of the first index entry: entry i stands for message Base + i. The lists of
  // problems below hold such message numbers, not positions in the index.
  int64_t Base = 1;

  std::vector<TJamIndexRec> Index;  // the whole entries of ".jdx"
  int64_t IndexSize = -1;           // bytes of ".jdx"; -1 when missing
  int64_t TextSize = -1;            // bytes of ".jdt"; -1 when missing

  std::vector<THeaderAt> Walked;    // the headers of ".jhr", in file order
  // From a header's file offset to its place in Walked, so that Look need not read a walked header
  // again.
  std::map<int64_t, size_t> WalkedAt;
  // The last live header of each number, in file order.
  std::map<int64_t, size_t> LiveByNumber;

  // Runs parallel to Index: Looks[i] is the verdict on Index[i].
  std::vector<TEntryLook> Looks;
  std::vector<int64_t> Nowhere, TextOutside, SubfieldsPast, Unindexed;
  std::vector<int64_t> Repeats;   // entries leading to another entry's header
  std::vector<std::pair<int64_t, int64_t>> Strangers;  // entry, header number
  int64_t Live = 0;

  // The index as --fix would leave it.
  std::vector<TJamIndexRec> Planned;
  // The lowest entry where Planned differs from Index; Mend writes from there to the end. -1 means
  // that no entry needs writing.
  int64_t FirstChanged = -1;
  bool ExtendTooFar = false;

  std::vector<TJamProblem> Problems;
};

bool TJamCheck::OpenHeaders() {
  Env* env = CurrentEnv();
  // Opened for writing only to take the JAM lock: with it, no writer is
  // half way through a message while the base is read.
  Jhr.Name = Files.Jhr;
  Writable = ResetShared(Jhr, 1, kShareFull);
  if (!Writable) {
    // A base that cannot be opened for writing is still checked, but without the lock, and Mend
    // then refuses to touch it.
    OpenOptions options;
    options.access = Access::kRead;
    if (env->OpenFile(Files.Jhr, options, &Jhr.Handle) != kIoOk) {
      Report.Add(Files.Jhr, "cannot be opened for reading");
      return false;
    }
  } else if (!LockJamBase(Jhr)) {
    Report.Add(Files.Jhr, "held under the JAM lock by another program; not checked");
    return false;
  }
  int64_t size = 0;
  if (Jhr.Handle->Size(&size) != kIoOk) {
    Report.Add(Files.Jhr, "cannot be read");
    return false;
  }
  Window = std::make_unique<TByteWindow>(Jhr.Handle.get(), size);
  if (size < static_cast<int64_t>(sizeof Info) || !Window->Get(0, sizeof Info, &Info)) {
    Report.Add(Files.Jhr, "the header info is cut short: " + IntToStr(size) + " of " +
                              IntToStr(sizeof Info) + " bytes");
    return false;
  }
  if (std::memcmp(Info.Signature, "JAM", 4) != 0) {
    // The check goes on regardless: the walk and the index do not depend on this signature.
    Problem(Files.Jhr, "the header info does not begin with the JAM signature", false);
  }
  Base = Info.BaseMsgNum;
  return true;
}

void TJamCheck::ReadIndex() {
  TextSize = Files.Jdt.empty() ? -1 : Tree.Size(Files.Jdt);
  if (Files.Jdx.empty()) return;
  std::string bytes;
  if (!ReadPlainFile(Files.Jdx, &bytes)) {
    Problem(Files.Jdx, "cannot be read", false);
    return;
  }
  IndexSize = static_cast<int64_t>(bytes.size());
  // The division drops a partial entry at the end: 20 bytes give two entries of 8, and the 4 left
  // over are reported below and cut off by Mend.
  Index.resize(bytes.size() / sizeof(TJamIndexRec));
  if (!Index.empty()) std::memcpy(Index.data(), bytes.data(), Index.size() * sizeof(TJamIndexRec));
  std::string size_problem = RecordSizeProblem(IndexSize, sizeof(TJamIndexRec), "index entries");
  if (!size_problem.empty()) Problem(Files.Jdx, size_problem, true);
}

// True when a header with the JAM signature starts at offset, behind the header info, and its
// subfields end within the file. h is filled before the last two tests, so it counts only when the
// result is true.
bool TJamCheck::WholeHeader(int64_t offset, TJamMsgHeader* h) {
  if (offset < static_cast<int64_t>(sizeof Info)) return false;
  if (!Window->Get(offset, sizeof *h, h)) return false;
  if (std::memcmp(h->Signature, "JAM", 4) != 0) return false;
  return offset + static_cast<int64_t>(sizeof *h) + h->SubfieldLen <= Window->Size();
}

void TJamCheck::WalkHeaders() {
  int64_t offset = sizeof Info;
  const int64_t size = Window->Size();
  while (offset + static_cast<int64_t>(sizeof(TJamMsgHeader)) <= size) {
    THeaderAt at;
    at.Offset = offset;
    if (WholeHeader(offset, &at.H)) {
      WalkedAt[offset] = Walked.size();
      // Deleted headers are walked but not entered here. When a number has several live headers,
      // the later one in the file replaces the earlier, and EntryFor points the index at that one.
      if (!(at.H.Attribute & kJamDeleted)) LiveByNumber[at.H.MsgNum] = Walked.size();
      Walked.push_back(at);
      offset += static_cast<int64_t>(sizeof at.H) + at.H.SubfieldLen;
      continue;
    }
    // A torn header: the walk goes on at the next whole header of this
    // revision (what follows a torn save is the next save).
    int64_t next = offset + 1;
    for (;;) {
      next = Window->FindSignature(next);
      if (next < 0) return;
      TJamMsgHeader h;
      // The signature alone is not enough here, as the same four bytes may stand inside other
      // data; hence the tests for a whole header and its revision.
      if (WholeHeader(next, &h) && h.Revision == 1) break;
      // Without this step the search would find the same rejected signature for ever.
      ++next;
    }
    offset = next;
  }
}

TEntryLook TJamCheck::Look(const TJamIndexRec& e, int64_t number) {
  TEntryLook look;
  if (e.HdrOffset == kNoOffset || e.HdrOffset >= kFirstDeletedOffset) return look;
  // An offset the walk did not stop at is still tried directly, since the walk skips what lies
  // inside another header's subfields. Only when that fails too does the entry lead nowhere.
  auto it = WalkedAt.find(e.HdrOffset);
  if (it != WalkedAt.end()) {
    look.H = Walked[it->second].H;
  } else if (!WholeHeader(e.HdrOffset, &look.H)) {
    look.State = TEntryState::kNowhere;
    return look;
  }
  look.State = look.H.MsgNum == number ? TEntryState::kGood : TEntryState::kOther;
  return look;
}

// Checks that the text lies within ".jdt" and that the subfields fill their area exactly. Each
// list gets the number at most once, as the first bad subfield ends the check.
void TJamCheck::CheckLiveMessage(int64_t number, int64_t offset, const TJamMsgHeader& h) {
  if (h.TxtLen > 0 &&
      (TextSize < 0 || static_cast<int64_t>(h.TxtOffset) + h.TxtLen > TextSize)) {
    TextOutside.push_back(number);
  }
  std::string sub(h.SubfieldLen, '\0');
  if (!sub.empty() && !Window->Get(offset + static_cast<int64_t>(sizeof h), sub.size(), sub.data())) {
    SubfieldsPast.push_back(number);
    return;
  }
  size_t at = 0;
  while (at < sub.size()) {
    TJamSubfieldHead head;
    if (at + sizeof head > sub.size()) {
      SubfieldsPast.push_back(number);
      return;
    }
    std::memcpy(&head, sub.data() + at, sizeof head);
    // The test above ensures that a head fits, so this subtraction cannot go below zero. In an
    // area of 20 bytes with an 8-byte head at 0, a length of 12 just fits and 13 runs past.
    if (head.DatLen > sub.size() - at - sizeof head) {
      SubfieldsPast.push_back(number);
      return;
    }
    at += sizeof head + head.DatLen;
  }
}

void TJamCheck::CheckEntries() {
  Looks.resize(Index.size());
  std::set<int64_t> seen;
  for (size_t i = 0; i < Index.size(); ++i) {
    const int64_t number = Base + static_cast<int64_t>(i);
    TEntryLook& look = Looks[i] = Look(Index[i], number);
    if (look.State == TEntryState::kNowhere) Nowhere.push_back(number);
    if (look.State == TEntryState::kOther) {
      // The header of another number: a second way to a message that its
      // own entry leads to, or a message under a number not its own.
      int64_t own = static_cast<int64_t>(look.H.MsgNum) - Base;
      bool repeat = own >= 0 && own < static_cast<int64_t>(Index.size()) &&
                    Index[own].HdrOffset == Index[i].HdrOffset;
      if (repeat) {
        Repeats.push_back(number);
      } else {
        Strangers.emplace_back(number, look.H.MsgNum);
      }
    }
    // The set of offsets lets each live header be checked and counted once, however many entries
    // lead to it. Live is therefore a count of messages, not of entries.
    if ((look.State == TEntryState::kGood || look.State == TEntryState::kOther) &&
        !(look.H.Attribute & kJamDeleted) && seen.insert(Index[i].HdrOffset).second) {
      CheckLiveMessage(number, Index[i].HdrOffset, look.H);
    }
  }
  Live = static_cast<int64_t>(seen.size());
}

void TJamCheck::FindUnindexed() {
  // The map runs in ascending order, so Unindexed comes out sorted and PlanIndex can take its last
  // element as the highest number. Numbers below Base have no place in the index and are passed
  // over; one whose entry exists but is empty is not listed either.
  for (const auto& [number, at] : LiveByNumber) {
    int64_t i = number - Base;
    if (i < 0) continue;
    if (i >= static_cast<int64_t>(Index.size())) Unindexed.push_back(number);
  }
}

// Makes the index entry for a number from its last live header. A number without one gets an entry
// with both fields set to kNoOffset, which Look reads as empty.
TJamIndexRec TJamCheck::EntryFor(int64_t number) {
  auto it = LiveByNumber.find(number);
  if (it == LiveByNumber.end()) return TJamIndexRec{kNoOffset, kNoOffset};
  const THeaderAt& at = Walked[it->second];
  std::string sub(at.H.SubfieldLen, '\0');
  // Stays as it is when the header has no recipient subfield or its subfields cannot be read.
  uint32_t to_crc = JamCrc("");
  if (sub.empty() || Window->Get(at.Offset + static_cast<int64_t>(sizeof at.H), sub.size(), sub.data())) {
    size_t pos = 0;
    TJamSubfieldHead head;
    while (pos + sizeof head <= sub.size()) {
      std::memcpy(&head, sub.data() + pos, sizeof head);
      // A length past the end stops the search, so the CRC is never taken over bytes outside the
      // subfields.
      if (head.DatLen > sub.size() - pos - sizeof head) break;
      if (head.LoId == jsRecipient) {
        // The recipient CRC of this program's bases: the To name as stored.
        to_crc = JamCrc(std::string_view(sub.data() + pos + sizeof head, head.DatLen));
        break;
      }
      pos += sizeof head + head.DatLen;
    }
  }
  return TJamIndexRec{to_crc, static_cast<uint32_t>(at.Offset)};
}

void TJamCheck::PlanIndex() {
  Planned = Index;
  auto change = [&](size_t i, const TJamIndexRec& e) {
    // An entry that already has the right bytes does not count as a change, so FirstChanged stays
    // -1 when nothing differs.
    if (i < Planned.size() && std::memcmp(&Planned[i], &e, sizeof e) == 0) return;
    if (i >= Planned.size()) Planned.resize(i + 1, TJamIndexRec{kNoOffset, kNoOffset});
    Planned[i] = e;
    if (FirstChanged < 0 || static_cast<int64_t>(i) < FirstChanged) FirstChanged = static_cast<int64_t>(i);
  };
  for (size_t i = 0; i < Index.size(); ++i) {
    const int64_t number = Base + static_cast<int64_t>(i);
    bool repeat = std::find(Repeats.begin(), Repeats.end(), number) != Repeats.end();
    // Only entries that lead nowhere or repeat another are replaced. Empty ones stay empty, so
    // deleted messages do not come back, and strangers are kept because their header may have no
    // other way to it.
    if (Looks[i].State == TEntryState::kNowhere || repeat) change(i, EntryFor(number));
  }
  if (!Unindexed.empty()) {
    // With Base 1, ten entries and ten walked headers, a highest number of 20 gives last = 19 and
    // the index grows to 20 entries; 21 gives 20, which is too far, and nothing is added.
    int64_t last = Unindexed.back() - Base;
    // Far past the index is no torn save but a number from elsewhere.
    if (last >= static_cast<int64_t>(Index.size() + Walked.size())) {
      ExtendTooFar = true;
    } else {
      // Every number up to the last gets an entry, the gaps an empty one. With ten entries, Base 1
      // and only #13 live beyond them, #11 and #12 become empty and #13 gets its offset.
      for (int64_t i = static_cast<int64_t>(Index.size()); i <= last; ++i) {
        change(static_cast<size_t>(i), EntryFor(Base + i));
      }
    }
  }
  // A missing index with no live message still has to be made, as an empty file; this marks it as
  // due though there is no entry to write.
  if (IndexSize < 0 && FirstChanged < 0) FirstChanged = 0;
}

// Counts distinct live headers by the same rule as CheckEntries, but through any list of entries,
// so that Mend can count what the planned index will lead to.
int64_t TJamCheck::LiveCount(const std::vector<TJamIndexRec>& entries) {
  std::set<int64_t> live;
  for (size_t i = 0; i < entries.size(); ++i) {
    TEntryLook look = Look(entries[i], Base + static_cast<int64_t>(i));
    if ((look.State == TEntryState::kGood || look.State == TEntryState::kOther) &&
        !(look.H.Attribute & kJamDeleted)) {
      live.insert(entries[i].HdrOffset);
    }
  }
  return static_cast<int64_t>(live.size());
}

// Writes the index first and the counters after it, so the modification counter rises only once
// the new entries are in place. When the index fails, the header info is left untouched. done gets
// what was mended, or the reason for a failure.
bool TJamCheck::Mend(std::string* done) {
  if (!Writable) {
    *done = "the base cannot be opened for writing";
    return false;
  }
  Env* env = CurrentEnv();
  std::vector<std::string> did;
  // The index is due when an entry changes or when a partial entry hangs at its end. In the second
  // case alone there is nothing to write after the cut.
  const bool index_due = FirstChanged >= 0 || (IndexSize >= 0 && IndexSize % 8 != 0);
  if (index_due) {
    const std::string name = Files.Jdx.empty() ? Files.Base + ".jdx" : Files.Jdx;
    OpenOptions options;
    options.access = Access::kReadWrite;
    options.create = Files.Jdx.empty();
    std::unique_ptr<File> jdx;
    int rc = env->OpenFile(name, options, &jdx);
    // Entries are written in place: a writer that has the index open keeps
    // writing into the same file.
    if (rc == kIoOk && IndexSize % 8 != 0) rc = jdx->Truncate(static_cast<int64_t>(Index.size()) * 8);
    int64_t from = FirstChanged < 0 ? static_cast<int64_t>(Planned.size()) : FirstChanged;
    size_t wrote = 0;
    // All from the first change to the end is written in one piece: with 12 planned entries and
    // the first change at 10, that is 16 bytes at offset 80.
    size_t bytes = (Planned.size() - static_cast<size_t>(from)) * sizeof(TJamIndexRec);
    if (rc == kIoOk && bytes > 0) rc = jdx->Seek(from * 8);
    if (rc == kIoOk && bytes > 0) rc = jdx->Write(Planned.data() + from, bytes, &wrote);
    if (rc == kIoOk) rc = jdx->Sync();
    // The file is closed after a failure too, and the first error is the one kept.
    if (jdx) {
      int close_rc = jdx->Close();
      if (rc == kIoOk) rc = close_rc;
    }
    if (rc != kIoOk) {
      *done = "writing " + name + " failed (code " + IntToStr(rc) + ")";
      return false;
    }
    int64_t changed = 0;
    for (size_t i = 0; i < Planned.size(); ++i) {
      changed += i >= Index.size() || std::memcmp(&Planned[i], &Index[i], sizeof Planned[i]) != 0;
    }
    did.push_back(Files.Jdx.empty() ? "made the index anew from .jhr (" + IntToStr(changed) + " entries)"
                                    : "rebuilt " + IntToStr(changed) + " index entries from .jhr");
  }
  const int64_t live = LiveCount(Planned);
  if (index_due || live != Info.ActiveMsgs) {
    // The counters are written as every writer does, under the lock: the
    // modification counter tells readers that the base changed.
    uint32_t counters[2] = {Info.ModCounter + 1, static_cast<uint32_t>(live)};
    size_t wrote = 0;
    int rc = Jhr.Handle->Seek(offsetof(TJamHeaderInfo, ModCounter));
    if (rc == kIoOk) rc = Jhr.Handle->Write(counters, sizeof counters, &wrote);
    if (rc == kIoOk) rc = Jhr.Handle->Sync();
    if (rc != kIoOk) {
      *done = "writing the header info failed (code " + IntToStr(rc) + ")";
      return false;
    }
    if (live != Info.ActiveMsgs) {
      did.push_back("active messages set to " + IntToStr(live) + " (was " + IntToStr(Info.ActiveMsgs) + ")");
    }
  }
  *done = "";
  for (const std::string& d : did) *done += (done->empty() ? "" : "; ") + d;
  return true;
}

void TJamCheck::Run() {
  if (!OpenHeaders()) return;
  ReadIndex();
  WalkHeaders();
  CheckEntries();
  FindUnindexed();
  PlanIndex();

  // A missing file is reported under the name it would have. The conditional yields a temporary
  // string, and the const reference keeps it alive to the end of the function.
  const std::string& jdx = Files.Jdx.empty() ? Files.Base + ".jdx" : Files.Jdx;
  if (IndexSize < 0) {
    Problem(jdx, "missing: the index of " + IntToStr(static_cast<int64_t>(LiveByNumber.size())) +
                     " live messages in .jhr is gone",
            true);
  }
  if (!Nowhere.empty()) {
    Problem(jdx, "index entries of " + NumberList(Nowhere) + " point where no message header is", true);
  }
  if (!Repeats.empty()) {
    Problem(jdx, "index entries of " + NumberList(Repeats) +
                     " lead to headers that other entries lead to (messages seen twice)",
            true);
  }
  for (const auto& [entry, number] : Strangers) {
    Problem(jdx, "index entry of #" + IntToStr(entry) + " leads to the header of #" + IntToStr(number),
            false);
  }
  // Without an index every live message is unindexed, and counted by none.
  // Without an index every live message is unindexed, and counted by none.
  if (IndexSize >= 0 && !Unindexed.empty()) {
    Problem(Files.Jhr, "live messages " + NumberList(Unindexed) + " lie past the end of the index",
            !ExtendTooFar);
  }
  if (IndexSize >= 0 && Live != Info.ActiveMsgs) {
    Problem(Files.Jhr, "the header info counts " + IntToStr(Info.ActiveMsgs) +
                           " active messages; the index leads to " + IntToStr(Live) + " live ones",
            true);
  }
  const std::string& jdt = Files.Jdt.empty() ? Files.Base + ".jdt" : Files.Jdt;
  if (TextSize < 0) Problem(jdt, "missing", false);
  if (!TextOutside.empty()) {
    Problem(jdt, "texts of " + NumberList(TextOutside) + " lie outside .jdt (" +
                     IntToStr(std::max<int64_t>(TextSize, 0)) + " bytes)",
            false);
  }
  if (!SubfieldsPast.empty()) {
    Problem(Files.Jhr, "subfields of " + NumberList(SubfieldsPast) + " run past the end of their header",
            false);
  }
  if (!Files.Jlr.empty()) {
    std::string size_problem = RecordSizeProblem(Tree.Size(Files.Jlr), sizeof(TJamLastReadRec),
                                                 "last-read records");
    if (!size_problem.empty()) Problem(Files.Jlr, size_problem, false);
  }

  bool mendable = false;
  for (const TJamProblem& p : Problems) mendable |= p.Mendable;
  TMend state = TMend::kMendable;
  std::string done;
  // One Mend serves all mendable problems, so they share its outcome; without --fix they stay
  // marked as mendable. On failure done holds the reason, and each of them shows it.
  if (Fix && mendable) state = Mend(&done) ? TMend::kMended : TMend::kFailed;
  // What one mend did shows once, at its first problem.
  bool shown = false;
  for (const TJamProblem& p : Problems) {
    if (!p.Mendable) {
      Report.Add(p.File, p.Text);
    } else if (state == TMend::kMended) {
      Report.Add(p.File, p.Text, state, shown ? "with the above" : done);
      shown = true;
    } else {
      Report.Add(p.File, p.Text, state, done);
    }
  }
}

}  // namespace

void CheckJamBase(TCheckTree& tree, TCheckReport& report, const TJamFiles& files, bool fix) {
  // The checker is a temporary: what it holds, the open ".jhr" included, goes at the end of this
  // statement, before the caller moves on.
  TJamCheck(tree, report, files, fix).Run();
}

}  // namespace kelvo::data_tool
