// LinkMessages: fills the reply fields of the JAM headers of echomail and
// newsgroup bases (reply to, first reply, next reply) by matching the
// MSGID and REPLY CRCs of their headers, so that readers can follow the
// threads. It works on ".jhr" and ".jdx" directly, reading the headers one
// after another; the matching is in link_entries.h.
//
// The headers are read without the JAM lock; the links found are written
// under it, and only the reply fields, where the header was read: a
// reader's read flag or a writer's counters beside them are never written
// back. Under the lock every header is checked again against the index and
// against what was read (its signature, its number, its old links): a
// header that another program changed meanwhile is passed over.
//
// A reply's reply-to goes to the disk only after the chain field (first
// reply or next reply) that names it: a run stopped in between leaves
// replies that are in their chain without their reply-to, which the next
// run gives them (linking finds them in the chain already), never a
// reply-to whose chain lacks the reply. A link of a message to itself is
// never written; one found in a header is dropped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/jam_lock.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/base_replace.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "msgbase/jam_records.h"
#include "msgbase/link_entries.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr uint32_t kMaxLinkedMsgs = 2000000;
constexpr int64_t kReplyToAt = offsetof(TJamMsgHeader, ReplyTo);
constexpr int64_t kChainAt = offsetof(TJamMsgHeader, Reply1st);
static_assert(kChainAt == kReplyToAt + 4);
static_assert(offsetof(TJamMsgHeader, ReplyNext) == kChainAt + 4);
constexpr size_t kWindow = 1 << 20;  // bytes re-read at once under the lock

bool IsLinkedKind(const TMsgBaseRec& base) {
  return (base.NetType == ntEchoMail || base.NetType == ntNewsGroup) &&
         (base.Flags & (mbfPrivate | mbfNoLinking)) == 0;
}

bool HasJamSignature(const TJamMsgHeader& h) { return std::memcmp(h.Signature, "JAM", 4) == 0; }

// Where a header lies in ".jhr": the index names at most 4 GB, so one
// further on is never written (it still takes part in the matching).
constexpr uint32_t kBeyondIndex = 0xFFFFFFFF;

// The headers from offset 1024 on, until count are read, the file ends or
// something that is no header is met; their offsets into *offsets.
void ReadHeaders(TFileBuffer& jhr, uint32_t count, std::vector<TLinkEntry>* entries,
                 std::vector<uint32_t>* offsets) {
  entries->reserve(count);
  offsets->reserve(count);
  int64_t pos = kJamHeaderInfoSize;
  while (entries->size() < count) {
    TJamMsgHeader h;
    if (!jhr.Seek(pos) || jhr.ReadBlock(&h, sizeof h) != static_cast<int32_t>(sizeof h)) break;
    if (!HasJamSignature(h)) break;
    entries->push_back({h.MsgIdCrc, h.ReplyCrc, h.ReplyTo, h.Reply1st, h.ReplyNext});
    offsets->push_back(pos < kBeyondIndex ? static_cast<uint32_t>(pos) : kBeyondIndex);
    pos += static_cast<int64_t>(sizeof h) + h.SubfieldLen;
  }
}

// The room of the reads and writes under the lock, kept from base to base.
struct TLinkRoom {
  std::vector<uint8_t> Headers, Index, Run;
};

// Reads of one file under the lock, through a window re-read from the disk
// as the offsets rise. Its room is the caller's, kept from base to base (a
// megabyte made anew for each small base is most of linking it).
class TLockedWindow {
 public:
  TLockedWindow(TSharedFile& f, std::vector<uint8_t>& room) : File(f), Bytes(room) {
    if (Bytes.size() < kWindow) Bytes.resize(kWindow);
  }
  // The n bytes at offset, or null when they are not in the file (or a
  // read failed: Error says so).
  const uint8_t* At(int64_t offset, size_t n) {
    if (offset < Start || offset + static_cast<int64_t>(n) > Start + static_cast<int64_t>(Got)) {
      if (Bytes.size() < n) Bytes.resize(n);
      Start = offset;
      Got = 0;
      if (!SeekShared(File, offset) || !BlockReadShared(File, Bytes.data(), Bytes.size(), &Got)) {
        Error = LastFileError;
        Got = 0;
      }
      if (n > Got) return nullptr;
    }
    return Bytes.data() + (offset - Start);
  }
  int Error = kIoOk;

 private:
  TSharedFile& File;
  std::vector<uint8_t>& Bytes;
  int64_t Start = -1;
  size_t Got = 0;
};

// The headers of a base as linked, with where each lies in ".jhr" and
// what its reply fields were as read. Linking only fills fields that are 0
// (after a field naming the message itself was cleared), so a byte a
// message tells them all: which fields were 0 as read, which named the
// message, and the others are as they were read.
struct TLinkedBase {
  enum : uint8_t { kSelf = 1, kZero = 8 };  // shifted by the field: 0 reply to, 1 first, 2 next
  uint32_t First = 0;  // number of entry 0
  std::vector<TLinkEntry> New;
  std::vector<uint32_t> Offsets;
  std::vector<uint8_t> Read;

  static uint32_t Field(const TLinkEntry& e, int f) {
    return f == 0 ? e.ReplyTo : f == 1 ? e.FirstReply : e.NextReply;
  }
  // Field f of entry k as it was read.
  uint32_t Old(size_t k, int f) const {
    if (Read[k] & (kSelf << f)) return First + static_cast<uint32_t>(k);
    if (Read[k] & (kZero << f)) return 0;
    return Field(New[k], f);
  }
  bool FieldChanged(size_t k, int f) const { return Old(k, f) != Field(New[k], f); }
  bool ChainChanged(size_t k) const { return FieldChanged(k, 1) || FieldChanged(k, 2); }
  bool Changed(size_t k) const { return ChainChanged(k) || FieldChanged(k, 0); }
};

// Under the lock: of changes, the entries whose header is still the one
// read, where the index names it, are kept; the others are counted in
// *skipped.
void KeepStillAsRead(TSharedFile& jhr, TSharedFile& jdx, const TLinkedBase& b, TLinkRoom& room,
                     std::vector<uint32_t>* changes, int64_t* skipped, int* error) {
  TLockedWindow headers(jhr, room.Headers), index(jdx, room.Index);
  size_t kept = 0;
  for (uint32_t k : *changes) {
    const uint8_t* e = index.At(static_cast<int64_t>(k) * 8, sizeof(TJamIndexRec));
    const uint8_t* h = headers.At(b.Offsets[k], sizeof(TJamMsgHeader));
    if (index.Error != kIoOk || headers.Error != kIoOk) {
      *error = index.Error != kIoOk ? index.Error : headers.Error;
      changes->clear();
      return;
    }
    bool same = b.Offsets[k] != kBeyondIndex && e != nullptr && h != nullptr;
    if (same) {
      TJamIndexRec entry;
      TJamMsgHeader header;
      std::memcpy(&entry, e, sizeof entry);
      std::memcpy(&header, h, sizeof header);
      same = entry.ToCrc != kJamNoCrc && static_cast<int32_t>(entry.HdrOffset) >= 0 &&
             entry.HdrOffset == b.Offsets[k] && HasJamSignature(header) &&
             header.MsgNum == b.First + k && header.ReplyTo == b.Old(k, 0) &&
             header.Reply1st == b.Old(k, 1) && header.ReplyNext == b.Old(k, 2);
    }
    if (same) {
      (*changes)[kept++] = k;
    } else {
      ++*skipped;
    }
  }
  changes->resize(kept);
}

int WriteBytes(TSharedFile& jhr, int64_t offset, const void* data, size_t n) {
  size_t wrote = 0;
  if (!SeekShared(jhr, offset) || !BlockWriteShared(jhr, data, n, &wrote)) return LastFileError;
  return wrote == n ? kIoOk : kIoDiskWrite;
}

// The reply fields of headers that one pass writes, gathered into runs of
// ".jhr": each run goes out as one write of the bytes from its first
// field to its last, the bytes between (the rest of the headers and their
// subfields) as they were read again under the lock, so that what the
// write puts there is what is there. A write that stops part way leaves a
// part from the run's start, so the fields within it reach the disk in
// the order of their offsets.
class TLinkRuns {
 public:
  TLinkRuns(TSharedFile& jhr, TLinkRoom& room) : Jhr(jhr), Headers(jhr, room.Headers), Run(room.Run) {}
  // The fields from field first to field last (0 reply to, 1 first reply,
  // 2 next reply) of the header at offset, from values (which holds all
  // three). Offsets come in rising order.
  int Add(int64_t header, int first, int last, const uint32_t values[3]) {
    const int64_t lo = header + kReplyToAt + 4 * first;
    const int64_t hi = header + kReplyToAt + 4 * (last + 1);
    if (!Fields.empty() && hi - RunStart > static_cast<int64_t>(kWindow)) {
      int rc = Flush();
      if (rc != kIoOk) return rc;
    }
    if (Fields.empty()) RunStart = lo;
    for (int f = first; f <= last; ++f) Fields.push_back({lo + 4 * (f - first), values[f]});
    RunEnd = hi;
    return kIoOk;
  }
  int Flush() {
    if (Fields.empty()) return kIoOk;
    const size_t n = static_cast<size_t>(RunEnd - RunStart);
    const uint8_t* now = Headers.At(RunStart, n);
    if (now == nullptr) {
      Fields.clear();
      return Headers.Error != kIoOk ? Headers.Error : kIoDiskRead;
    }
    Run.assign(now, now + n);
    for (const TField& f : Fields) std::memcpy(Run.data() + (f.At - RunStart), &f.Value, sizeof f.Value);
    Fields.clear();
    return WriteBytes(Jhr, RunStart, Run.data(), n);
  }

 private:
  struct TField {
    int64_t At;
    uint32_t Value;
  };
  TSharedFile& Jhr;
  TLockedWindow Headers;
  std::vector<TField> Fields;
  std::vector<uint8_t>& Run;
  int64_t RunStart = 0, RunEnd = 0;
};

// Under the lock, in ".jhr" order, each header's new links, in a way that
// keeps the order the next run relies on: a reply-to goes only once the
// chain field that names the reply is on the disk (written before it in
// this pass, or there already), else it waits for a second pass; one whose
// chain field could not be written is left for the next run to link.
int WriteLinks(TSharedFile& jhr, const TLinkedBase& b, TLinkRoom& room,
               const std::vector<uint32_t>& changes) {
  constexpr int32_t kNone = -1;
  const size_t m = b.New.size();
  // The header whose changed chain field names each reply, and whether it
  // is written.
  std::vector<int32_t> named_by(m, kNone);
  for (uint32_t k : changes) {
    for (uint32_t n : {b.New[k].FirstReply, b.New[k].NextReply}) {
      const int64_t at = static_cast<int64_t>(n) - b.First;
      if (at >= 0 && at < static_cast<int64_t>(m) &&
          (n == b.New[k].FirstReply ? b.Old(k, 1) != n : b.Old(k, 2) != n)) {
        named_by[static_cast<size_t>(at)] = static_cast<int32_t>(k);
      }
    }
  }
  std::vector<bool> kept(m);
  for (uint32_t k : changes) kept[k] = true;

  std::vector<uint32_t> later;
  {
    TLinkRuns runs(jhr, room);
    for (uint32_t k : changes) {
      const bool chain = b.ChainChanged(k);
      const bool reply = b.FieldChanged(k, 0);
      const int32_t by = named_by[k];
      const bool named = by == kNone || kept[static_cast<size_t>(by)];
      const bool reply_now = reply && named && (by == kNone || static_cast<size_t>(by) < k);
      if (reply && named && !reply_now) later.push_back(k);
      const uint32_t fields[3] = {b.New[k].ReplyTo, b.New[k].FirstReply, b.New[k].NextReply};
      int rc = kIoOk;
      if (chain || reply_now) rc = runs.Add(b.Offsets[k], reply_now ? 0 : 1, chain ? 2 : 0, fields);
      if (rc != kIoOk) return rc;
    }
    int rc = runs.Flush();
    if (rc != kIoOk) return rc;
  }
  // Read again: the runs of this pass are in the file now.
  TLinkRuns runs(jhr, room);
  for (uint32_t k : later) {
    const uint32_t fields[3] = {b.New[k].ReplyTo, 0, 0};
    int rc = runs.Add(b.Offsets[k], 0, 0, fields);
    if (rc != kIoOk) return rc;
  }
  return runs.Flush();
}

int64_t LinkBase(const TMsgBaseRec& base, TLinkRoom& room) {
  ProcessResult(base.Name.Str(), false);
  const std::string path = MsgBasePath(base);
  // A replacement that was committed but not finished is finished first;
  // a base that is still half replaced is not linked.
  if (FinishBaseReplacement(path) != kIoOk) return 0;
  const std::string jhr_name = FindFileCaseless(path + ".jhr");
  const std::string jdx_name = FindFileCaseless(path + ".jdx");

  // The headers as they are, read without the lock.
  TLinkedBase b;
  {
    std::unique_ptr<TFileBuffer> jhr, jdx;
    if (!OpenBuffered(jhr, jhr_name, 32768, 1, bmOpen, kShareFull) ||
        !OpenBuffered(jdx, jdx_name, 16384, sizeof(TJamIndexRec), bmOpen, kShareFull)) {
      return 0;
    }
    // The index tells how many messages there are: a header count may be
    // anything (other tossers write garbage there).
    TJamHeaderInfo info;
    const int64_t indexed = jdx->RecordCount();
    if (jhr->ReadBlock(&info, sizeof info) != static_cast<int32_t>(sizeof info) ||
        info.Signature[0] != 'J' || info.Signature[1] != 'A' || indexed == 0 ||
        indexed > kMaxLinkedMsgs) {
      return 0;
    }
    b.First = info.BaseMsgNum;
    ReadHeaders(*jhr, static_cast<uint32_t>(indexed), &b.New, &b.Offsets);
  }
  // A reply field that names the message itself goes (a walk of the thread
  // would never end); the rest is linked from there.
  b.Read.assign(b.New.size(), 0);
  for (size_t k = 0; k < b.New.size(); ++k) {
    const uint32_t own = b.First + static_cast<uint32_t>(k);
    uint32_t* fields[3] = {&b.New[k].ReplyTo, &b.New[k].FirstReply, &b.New[k].NextReply};
    for (int f = 0; f < 3; ++f) {
      if (*fields[f] == own) {
        b.Read[k] |= static_cast<uint8_t>(TLinkedBase::kSelf << f);
        *fields[f] = 0;
      } else if (*fields[f] == 0) {
        b.Read[k] |= static_cast<uint8_t>(TLinkedBase::kZero << f);
      }
    }
  }
  const int64_t linked = LinkEntries(b.New, b.First);

  std::vector<uint32_t> changes;
  for (size_t k = 0; k < b.New.size(); ++k) {
    if (b.Changed(k)) changes.push_back(static_cast<uint32_t>(k));
  }
  if (changes.empty()) return linked;

  TSharedFile jhr(jhr_name), jdx(jdx_name);
  if (!ResetShared(jhr, 1, kShareFull) || !ResetShared(jdx, 1, kShareFull)) {
    WriteLog(1, '!', "    Cannot open " + path + " to write its links (error " +
                         IntToStr(LastFileError) + ")");
    return 0;
  }
  if (!LockJamBase(jhr)) {
    WriteLog(2, '!', "    Base locked (error " + IntToStr(LastFileError) + "); not linked");
    return 0;
  }
  int64_t skipped = 0;
  int rc = kIoOk;
  KeepStillAsRead(jhr, jdx, b, room, &changes, &skipped, &rc);
  if (rc == kIoOk) rc = WriteLinks(jhr, b, room, changes);
  UnlockJamBase(jhr);
  jdx.Close();
  int close_rc = jhr.Close();
  if (rc == kIoOk) rc = close_rc;
  if (skipped > 0) {
    WriteLog(2, '!', "    Links of " + IntToStr(skipped) +
                         " msgs not written: index or header not as read");
  }
  if (rc != kIoOk) {
    WriteLog(1, '!', "    Cannot write the links of " + path + ".jhr (error " + IntToStr(rc) + ")");
    return 0;
  }
  return linked;
}

}  // namespace

void LinkMessages() {
  ProcessName("Linking Messages", true);
  ProcessStatus(psWorking, false);
  int64_t linked = 0;

  std::vector<TMsgBaseRec> records;
  TLinkRoom room;
  if (ReadAllRecords(MsgBasesFileName(), &records)) {
    for (size_t i = 0; i < records.size(); ++i) {
      ProcessProgress(static_cast<int64_t>(i + 1), static_cast<int64_t>(records.size()));
      if (IsLinkedKind(records[i])) linked += LinkBase(records[i], room);
    }
  }

  ProcessResult("Linked |15" + IntToStr(linked) + " |07msgs", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
