// LinkMessages: fills the reply fields of the JAM headers of echomail and
// newsgroup bases (reply to, first reply, next reply) by matching the
// MSGID and REPLY CRCs of their headers, so that readers can follow the
// threads. It works on ".jhr" and ".jdx" directly, reading the headers one
// after another; the matching is in link_entries.h.
//
// A header is written back only where it was read, after its signature and
// its number there were checked again, and only when the index names that
// very offset for that number: a base that is not as expected (an index
// entry that is deleted or points elsewhere, a header that changed) is
// never written into another message.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/base_replace.h"
#include "msgbase/jam_records.h"
#include "msgbase/link_entries.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr uint32_t kMaxLinkedMsgs = 2000000;
constexpr int64_t kReplyFieldsAt = offsetof(TJamMsgHeader, ReplyTo);

struct TReplyFields {
  uint32_t ReplyTo, FirstReply, NextReply;
};
static_assert(sizeof(TReplyFields) == 12);
static_assert(offsetof(TJamMsgHeader, Reply1st) == kReplyFieldsAt + 4);
static_assert(offsetof(TJamMsgHeader, ReplyNext) == kReplyFieldsAt + 8);

bool IsLinkedKind(const TMsgBaseRec& base) {
  return (base.NetType == ntEchoMail || base.NetType == ntNewsGroup) &&
         (base.Flags & (mbfPrivate | mbfNoLinking)) == 0;
}

bool HasJamSignature(const TJamMsgHeader& h) { return std::memcmp(h.Signature, "JAM", 4) == 0; }

// The headers from offset 1024 on, until count are read, the file ends or
// something that is no header is met; their offsets into *offsets.
void ReadHeaders(TFileBuffer& jhr, uint32_t count, std::vector<TLinkEntry>* entries,
                 std::vector<int64_t>* offsets) {
  int64_t pos = kJamHeaderInfoSize;
  while (entries->size() < count) {
    TJamMsgHeader h;
    if (!jhr.Seek(pos) || jhr.ReadBlock(&h, sizeof h) != static_cast<int32_t>(sizeof h)) break;
    if (!HasJamSignature(h)) break;
    entries->push_back({h.MsgIdCrc, h.ReplyCrc, h.ReplyTo, h.Reply1st, h.ReplyNext});
    offsets->push_back(pos);
    pos += static_cast<int64_t>(sizeof h) + h.SubfieldLen;
  }
}

// Writes the reply fields of message number at offset; false when the
// index or the header there is not what was read.
bool WriteReplyFields(TFileBuffer& jhr, TFileBuffer& jdx, int64_t entry, int64_t offset,
                      uint32_t number, const TLinkEntry& e) {
  TJamIndexRec index;
  if (!jdx.SeekRecord(entry) || !jdx.ReadRecord(&index)) return false;
  if (index.ToCrc == kJamNoCrc || static_cast<int32_t>(index.HdrOffset) < 0 ||
      static_cast<int64_t>(index.HdrOffset) != offset) {
    return false;
  }
  TJamMsgHeader h;
  if (!jhr.Seek(offset) || jhr.ReadBlock(&h, sizeof h) != static_cast<int32_t>(sizeof h)) {
    return false;
  }
  if (!HasJamSignature(h) || h.MsgNum != number) return false;
  TReplyFields fields{e.ReplyTo, e.FirstReply, e.NextReply};
  return jhr.Seek(offset + kReplyFieldsAt) && jhr.WriteBlock(&fields, sizeof fields);
}

int64_t LinkBase(const TMsgBaseRec& base) {
  ProcessResult(base.Name.Str(), false);
  const std::string path = MsgBasePath(base);
  // A replacement that was committed but not finished is finished first;
  // a base that is still half replaced is not linked.
  if (FinishBaseReplacement(path) != kIoOk) return 0;
  std::unique_ptr<TFileBuffer> jhr, jdx;
  if (!OpenBuffered(jhr, FindFileCaseless(path + ".jhr"), 32768, 1, bmOpen, kShareFull) ||
      !OpenBuffered(jdx, FindFileCaseless(path + ".jdx"), 16384, sizeof(TJamIndexRec), bmOpen, kShareFull)) {
    return 0;
  }
  TJamHeaderInfo info;
  if (jhr->ReadBlock(&info, sizeof info) != static_cast<int32_t>(sizeof info) ||
      info.Signature[0] != 'J' || info.Signature[1] != 'A' || info.ActiveMsgs == 0 ||
      info.ActiveMsgs > kMaxLinkedMsgs) {
    return 0;
  }

  std::vector<TLinkEntry> entries;
  std::vector<int64_t> offsets;
  ReadHeaders(*jhr, info.ActiveMsgs, &entries, &offsets);
  const std::vector<TLinkEntry> old = entries;
  const int64_t linked = LinkEntries(entries, info.BaseMsgNum);

  int64_t skipped = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const TLinkEntry& e = entries[k];
    const TLinkEntry& o = old[k];
    if (e.ReplyTo == o.ReplyTo && e.FirstReply == o.FirstReply && e.NextReply == o.NextReply) {
      continue;
    }
    const uint32_t number = info.BaseMsgNum + static_cast<uint32_t>(k);
    if (!WriteReplyFields(*jhr, *jdx, static_cast<int64_t>(k), offsets[k], number, e)) ++skipped;
  }
  if (skipped > 0) {
    WriteLog(2, '!', "    Links of " + IntToStr(skipped) +
                         " msgs not written: index or header not as read");
  }
  jdx->Close();
  if (!jhr->Close()) WriteLog(1, '!', "    Cannot write the links of " + path + ".jhr");
  return linked;
}

}  // namespace

void LinkMessages() {
  ProcessName("Linking Messages", true);
  ProcessStatus(psWorking, false);
  int64_t linked = 0;

  std::vector<TMsgBaseRec> records;
  if (ReadAllRecords(MsgBasesFileName(), &records)) {
    for (size_t i = 0; i < records.size(); ++i) {
      ProcessProgress(static_cast<int64_t>(i + 1), static_cast<int64_t>(records.size()));
      if (IsLinkedKind(records[i])) linked += LinkBase(records[i]);
    }
  }

  ProcessResult("Linked |15" + IntToStr(linked) + " |07msgs", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
