// TJamBase: composing a new message and appending it. The text collects in
// an 8000-character buffer that spills to a file when the message grows
// past it, so that a text of any length is written with fixed memory.
#include <algorithm>
#include <cstring>

#include "msgbase/jam_base.h"
#include "common/jam_crc.h"
#include "msgbase/jam_subfields.h"

namespace kelvo {
namespace {

constexpr int64_t kComposeSize = 8000;
constexpr size_t kCopyChunk = 8001;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr int64_t kMaxOffset = 0xFFFFFFFF;

}  // namespace

void TJamBase::BeginNewMsg() {
  JustSaved = false;
  DropSpill();
  SpillError = 0;
  ComposePos = 0;
  ComposeStart = 0;
  std::fill(HeaderBuf.begin(), HeaderBuf.end(), 0);
  Header()->MsgIdCrc = kJamNoCrc;
  Header()->ReplyCrc = kJamNoCrc;
  Header()->PasswordCrc = kJamNoCrc;
  LoadedOffset = -1;
  LoadedNumber = -1;
  HeaderBytes = 0;
  From.clear();
  To.clear();
  Subject.clear();
  Orig = TNetAddress{};
  Dest = TNetAddress{};
  Written = GetNow();
  LineOpen = false;
}

// The spill file is closed after each message but kept for the next one:
// deleting and making it anew for every long message costs the disk more
// than the message itself. It is written over from its start (what lies
// past the message is never read) and deleted with the base's files; the
// bases of one run share it.
void TJamBase::DropSpill() {
  if (!Spill.IsOpen()) return;
  Spill.Close();
}

void TJamBase::DeleteSpill() {
  DropSpill();
  if (!SpillUsed) return;
  SpillUsed = false;
  CurrentEnv()->DeleteFile(Spill.Name);
}

bool TJamBase::SpillText() {
  if (!Spill.IsOpen()) {
    Spill.Name = SpillName;
    // One left by another base of this run is taken as it is, not emptied
    // (emptying a file that was just written makes the disk wait for it).
    bool opened = !SpillName.empty() &&
                  (ResetShared(Spill, 1, kShareExclusive) || RewriteShared(Spill, 1, kShareExclusive));
    if (opened) SpillUsed = true;
    if (!opened) {
      SpillError = SpillName.empty() ? kIoFileNotFound : LastFileError;
      LastError = SpillError;
      return false;
    }
  }
  int rc = WriteAt(Spill, ComposeStart, ComposeBuf.data(),
                   static_cast<size_t>(ComposePos - ComposeStart));
  if (rc != kIoOk) {
    SpillError = rc;
    LastError = rc;
    return false;
  }
  ComposeStart = ComposePos;
  return true;
}

void TJamBase::PutChar(char c) {
  if (c == kCr) LineOpen = false;
  else if (c != kLf) LineOpen = true;
  // After a failed spill nothing more is kept; SaveNewMsg then fails
  // instead of storing a text with a hole in it.
  if (SpillError != 0) return;
  if (ComposePos - ComposeStart >= kComposeSize && !SpillText()) return;
  ComposeBuf[static_cast<size_t>(ComposePos - ComposeStart)] = static_cast<uint8_t>(c);
  ++ComposePos;
}

void TJamBase::PutText(std::string_view text) {
  // PutChar for each character, in bulk: the line is open after the text
  // unless its last character other than LF is a CR.
  for (size_t i = text.size(); i > 0; --i) {
    char c = text[i - 1];
    if (c == kLf) continue;
    LineOpen = c != kCr;
    break;
  }
  while (!text.empty() && SpillError == 0) {
    if (ComposePos - ComposeStart >= kComposeSize && !SpillText()) return;
    size_t room = static_cast<size_t>(kComposeSize - (ComposePos - ComposeStart));
    size_t n = std::min(room, text.size());
    std::memcpy(ComposeBuf.data() + (ComposePos - ComposeStart), text.data(), n);
    ComposePos += static_cast<int64_t>(n);
    text.remove_prefix(n);
  }
}

void TJamBase::PutLine(std::string_view line) {
  PutText(line);
  PutChar(kCr);
}

void TJamBase::AddSubfield(uint16_t kind, std::string_view text) {
  uint64_t len = Header()->SubfieldLen;
  if (len + 8 + text.size() >= kJamMaxSubfields) return;
  TJamSubfieldHead head{kind, 0, static_cast<uint32_t>(text.size())};
  std::memcpy(Subfields() + len, &head, sizeof head);
  if (!text.empty()) std::memcpy(Subfields() + len + sizeof head, text.data(), text.size());
  Header()->SubfieldLen = static_cast<uint32_t>(len + sizeof head + text.size());
}

void TJamBase::PutKludge(std::string_view line) {
  TJamKludgeField f = KludgeToSubfield(line);
  if (f.Kind == jsMsgId) Header()->MsgIdCrc = JamCrc(f.Text);
  if (f.Kind == jsReply) Header()->ReplyCrc = JamCrc(f.Text);
  AddSubfield(f.Kind, f.Text);
}

void TJamBase::CopyKludgeSubfields(const TJamBase& from) {
  const TJamMsgHeader* h = from.Header();
  uint64_t limit = std::min<uint64_t>(
      {h->SubfieldLen, from.HeaderBytes > kJamMsgHeaderSize ? from.HeaderBytes - kJamMsgHeaderSize : 0,
       kJamMaxSubfields});
  WalkSubfields(from.HeaderBuf.data() + kJamMsgHeaderSize, limit,
                [this](uint16_t kind, const uint8_t* data, size_t size) {
                  if (!IsKludgeSubfield(kind)) return;
                  AddSubfield(kind, std::string_view(reinterpret_cast<const char*>(data), size));
                });
  Header()->MsgIdCrc = h->MsgIdCrc;
  Header()->ReplyCrc = h->ReplyCrc;
}

int TJamBase::WriteText(int64_t offset) {
  if (!Spill.IsOpen()) {
    return Append(Jdt, offset, ComposeBuf.data(), static_cast<size_t>(ComposePos));
  }
  if (!SpillText()) return SpillError;
  std::vector<uint8_t> chunk(kCopyChunk);
  for (int64_t done = 0; done < ComposePos;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(ComposePos - done, kCopyChunk));
    size_t got = 0;
    int rc = ReadAt(Spill, done, chunk.data(), want, &got);
    if (rc == kIoOk && got != want) rc = kIoDiskRead;
    if (rc == kIoOk) rc = Append(Jdt, offset + done, chunk.data(), want);
    if (rc != kIoOk) return rc;
    done += static_cast<int64_t>(want);
  }
  return kIoOk;
}

int TJamBase::SaveNewMsg(int64_t processed) {
  if (LineOpen) {
    PutChar(kCr);
    PutChar(kLf);
  }
  if (SpillError != 0) {
    DropSpill();
    LastError = SpillError;
    return SpillError;
  }
  TJamMsgHeader* h = Header();
  std::memcpy(h->Signature, "JAM", 4);
  switch (MailKind) {
    case 0: h->Attribute |= kJamTypeLocal; break;
    case 1: h->Attribute |= kJamTypeEcho; break;
    case 2: h->Attribute |= kJamTypeNet; break;
    default: break;
  }
  h->Revision = 1;
  h->DateWritten = DateTimeToUnix(Written);
  h->DateProcessed = processed == -1 ? DateTimeToUnix(GetNow()) : static_cast<uint32_t>(processed);

  if (!LockHeader()) {
    DropSpill();
    LastError = kJamLockFailed;
    return kJamLockFailed;
  }
  int rc = kIoOk;
  if (!SizesExact) {
    LastError = kIoOk;
    JdtSizeSeen = FileSize(Jdt);
    JdxSizeSeen = FileSize(Jdx);
    JhrSizeSeen = FileSize(Jhr);
    rc = LastError;
  }
  // Cleared until the message is wholly written: a failure on the way
  // leaves the sizes to be looked at again.
  SizesExact = false;
  int64_t text_offset = JdtSizeSeen, index_size = JdxSizeSeen;
  int64_t number = static_cast<int64_t>(Info.BaseMsgNum) + index_size / 8;
  if (rc == kIoOk && text_offset + ComposePos > kMaxOffset) rc = kJamBaseFull;
  h->TxtOffset = static_cast<uint32_t>(text_offset);
  h->TxtLen = static_cast<uint32_t>(ComposePos);
  h->MsgNum = static_cast<uint32_t>(number);
  if (rc == kIoOk) rc = WriteText(text_offset);
  // The text window now holds the text just written when it fits (it is
  // what ".jdt" holds there), else nothing.
  bool text_in_window = rc == kIoOk && !Spill.IsOpen() && ComposePos <= static_cast<int64_t>(ReadBuf.size());
  if (text_in_window) {
    std::memcpy(ReadBuf.data(), ComposeBuf.data(), static_cast<size_t>(ComposePos));
    ReadStart = text_offset;
    ReadCount = ComposePos;
  } else {
    ReadStart = -10;
    ReadCount = 0;
  }

  int64_t header_offset = JhrSizeSeen;
  if (rc == kIoOk) {
    // Offsets from 2 GiB on read as deleted entries.
    if (header_offset + kJamMsgHeaderSize + kJamMaxSubfields > 0x7FFFFFFF) rc = kJamBaseFull;
  }
  // The header goes in before the index entry that points at it: a run
  // that stops in between leaves an unused header at the end of ".jhr",
  // never an entry whose header is missing (the next save would put its
  // own header there, and both entries would show it).
  if (rc == kIoOk) {
    if (!To.empty()) AddSubfield(jsRecipient, To);
    if (!From.empty()) AddSubfield(jsSender, From);
    if (!Subject.empty()) AddSubfield(HasFileRequestFlag() ? jsFileRequest : jsSubject, Subject);
    if (!Dest.IsZero()) AddSubfield(jsDestAddr, AddrToStr(Dest));
    if (!Orig.IsZero()) AddSubfield(jsOrigAddr, AddrToStr(Orig));
    HeaderBytes = kJamMsgHeaderSize + h->SubfieldLen;
    rc = Append(Jhr, header_offset, HeaderBuf.data(), HeaderBytes);
  }
  if (rc == kIoOk) {
    TJamIndexRec entry{JamCrc(To), static_cast<uint32_t>(header_offset)};
    int64_t pos = number - static_cast<int64_t>(Info.BaseMsgNum);
    rc = Append(Jdx, pos * 8, &entry, sizeof entry);
    if (rc == kIoOk && DeferringAppends) {
      if (DeferredSaves == 0) FirstDeferredNumber = number;
      ++DeferredSaves;
    }
    // The index window follows the entry written, as the file now holds it.
    if (pos >= IndexStart && pos < IndexStart + IndexCount) {
      Index[static_cast<size_t>(pos - IndexStart)] = entry;
    } else if (pos == IndexStart + IndexCount && IndexCount < static_cast<int64_t>(Index.size()) &&
               IndexStart >= 0) {
      Index[static_cast<size_t>(IndexCount++)] = entry;
    }
    if (rc != kIoOk) {
      IndexStart = -10;
      IndexCount = 0;
    }
  }
  if (rc == kIoOk) {
    ++Info.ActiveMsgs;
    ++Info.ModCounter;
    if (Current == 0) Current = number;
    LoadedOffset = header_offset;
    LoadedNumber = number;
    JhrSizeSeen = header_offset + static_cast<int64_t>(HeaderBytes);
    JdtSizeSeen = text_offset + ComposePos;
    JdxSizeSeen = std::max(index_size, (number - static_cast<int64_t>(Info.BaseMsgNum) + 1) * 8);
    SizesExact = true;
    JustSaved = true;
  } else {
    ReadStart = -10;
    ReadCount = 0;
  }
  DropSpill();
  bool unlocked = UnlockHeader();
  if (rc == kIoOk && !unlocked) rc = LastError;
  LastError = rc;
  return rc;
}

}  // namespace kelvo
