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
// What the 32-bit subfield length of a header can say.
constexpr uint64_t kMaxSubfieldBytes = 0xFFFFFFFF - kJamMsgHeaderSize;

}  // namespace

void TJamBase::BeginNewMsg() {
  JustSaved = false;
  DropSpill();
  SpillError = 0;
  ComposePos = 0;
  ComposeStart = 0;
  ClearHeader();
  HaveMsgId = HaveReply = CopiedSubfields = false;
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
  // In the scratch directory, which the next start empties.
  (void)CurrentEnv()->DeleteFile(Spill.Name());
}

bool TJamBase::SpillText() {
  if (!Spill.IsOpen()) {
    Spill.SetName(SpillName);
    // One left by another base of this run is taken as it is, not emptied
    // (emptying a file that was just written makes the disk wait for it).
    bool opened = !SpillName.empty() &&
                  (ResetShared(Spill.Shared(), 1, kShareExclusive) ||
                   RewriteShared(Spill.Shared(), 1, kShareExclusive));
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

// A CR or an LF ends a line (readers take a lone LF as a line end too), so
// a text that ends in either is closed; the save closes any other.
void TJamBase::PutChar(char c) {
  LineOpen = c != kCr && c != kLf;
  // After a failed spill nothing more is kept; SaveNewMsg then fails
  // instead of storing a text with a hole in it.
  if (SpillError != 0) return;
  if (ComposePos - ComposeStart >= kComposeSize && !SpillText()) return;
  ComposeBuf[static_cast<size_t>(ComposePos - ComposeStart)] = static_cast<uint8_t>(c);
  ++ComposePos;
}

void TJamBase::PutText(std::string_view text) {
  // PutChar for each character, in bulk.
  if (!text.empty()) LineOpen = text.back() != kCr && text.back() != kLf;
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

bool TJamBase::AddSubfield(uint16_t kind, std::string_view text) {
  const uint64_t len = Header()->SubfieldLen;
  const uint64_t grown = len + sizeof(TJamSubfieldHead) + text.size();
  if (grown > kMaxSubfieldBytes) return false;
  HeaderBuf.resize(kJamMsgHeaderSize + static_cast<size_t>(grown));
  TJamSubfieldHead head{kind, 0, static_cast<uint32_t>(text.size())};
  std::memcpy(Subfields() + len, &head, sizeof head);
  if (!text.empty()) std::memcpy(Subfields() + len + sizeof head, text.data(), text.size());
  Header()->SubfieldLen = static_cast<uint32_t>(grown);
  return true;
}

// One MSGID and one REPLY subfield per message, with their CRCs: another
// such line is kept as a plain kludge, which reads back the same.
void TJamBase::PutKludge(std::string_view line) {
  TJamKludgeField f = KludgeToSubfield(line);
  if (f.Kind == jsMsgId || f.Kind == jsReply) {
    bool& have = f.Kind == jsMsgId ? HaveMsgId : HaveReply;
    if (have) {
      f = {jsKludge, !line.empty() && line[0] == '\x01' ? line.substr(1) : line};
    } else {
      have = true;
      (f.Kind == jsMsgId ? Header()->MsgIdCrc : Header()->ReplyCrc) = JamCrc(f.Text);
    }
  }
  AddSubfield(f.Kind, f.Text);
}

void TJamBase::CopySubfields(const TJamBase& from) {
  std::string line;
  WalkSubfields(from.HeaderBuf.data() + kJamMsgHeaderSize, from.LoadedSubfieldBytes(),
                [this, &line](uint16_t kind, const uint8_t* data, size_t size) {
                  std::string_view text(reinterpret_cast<const char*>(data), size);
                  if (kind == jsMsgId || kind == jsReply) {
                    line.clear();
                    AppendSubfieldKludgeLine(kind, text, &line);
                    PutKludge(line);
                    return;
                  }
                  AddSubfield(kind, text);
                });
  From = from.From;
  To = from.To;
  Subject = from.Subject;
  Orig = from.Orig;
  Dest = from.Dest;
  CopiedSubfields = true;
}

void TJamBase::CopyText(std::string_view text) {
  PutText(text);
  LineOpen = false;
}

int TJamBase::WriteText(int64_t offset) {
  if (!Spill.IsOpen()) {
    return AppendShare(Jdt, offset, ComposeBuf.data(), static_cast<size_t>(ComposePos));
  }
  if (!SpillText()) return SpillError;
  std::vector<uint8_t> chunk(kCopyChunk);
  for (int64_t done = 0; done < ComposePos;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(ComposePos - done, kCopyChunk));
    size_t got = 0;
    int rc = Spill.ReadAt(done, chunk.data(), want, &got);
    if (rc == kIoOk && got != want) rc = kIoDiskRead;
    if (rc == kIoOk) rc = AppendShare(Jdt, offset + done, chunk.data(), want);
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
  TJamMsgHeader* h = Header();  // valid until a subfield is added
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
    LookAtSize(Jdt);
    LookAtSize(Jdx);
    LookAtSize(Jhr);
    rc = LastError;
  }
  // Cleared until the message is wholly written: a failure on the way
  // leaves the sizes to be looked at again.
  SizesExact = false;
  const bool sizes_known = rc == kIoOk;
  int64_t text_offset = Jdt.KnownSize(), index_size = Jdx.KnownSize();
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

  int64_t header_offset = Jhr.KnownSize();
  // The header goes in before the index entry that points at it: a run
  // that stops in between leaves an unused header at the end of ".jhr",
  // never an entry whose header is missing (the next save would put its
  // own header there, and both entries would show it).
  if (rc == kIoOk) {
    const uint32_t kludge_bytes = Header()->SubfieldLen;
    bool fit = true;
    if (!CopiedSubfields) {
      if (!To.empty()) fit = AddSubfield(jsRecipient, To) && fit;
      if (!From.empty()) fit = AddSubfield(jsSender, From) && fit;
      if (!Subject.empty()) fit = AddSubfield(HasFileRequestFlag() ? jsFileRequest : jsSubject, Subject) && fit;
      if (!Dest.IsZero()) fit = AddSubfield(jsDestAddr, AddrToStr(Dest)) && fit;
      if (!Orig.IsZero()) fit = AddSubfield(jsOrigAddr, AddrToStr(Orig)) && fit;
    }
    HeaderBytes = kJamMsgHeaderSize + Header()->SubfieldLen;
    // Offsets from 2 GiB on read as deleted entries.
    if (!fit || header_offset + static_cast<int64_t>(HeaderBytes) > 0x7FFFFFFF) {
      rc = kJamBaseFull;
      // As composed, so that the names are not there twice should the
      // caller save again.
      Header()->SubfieldLen = kludge_bytes;
      HeaderBuf.resize(kJamMsgHeaderSize + kludge_bytes);
    } else {
      rc = AppendShare(Jhr, header_offset, HeaderBuf.data(), HeaderBytes);
    }
  }
  if (rc == kIoOk) {
    TJamIndexRec entry{JamCrc(To), static_cast<uint32_t>(header_offset)};
    int64_t pos = number - static_cast<int64_t>(Info.BaseMsgNum);
    rc = AppendEntry(pos * 8, entry);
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
    Jhr.SetKnownSize(header_offset + static_cast<int64_t>(HeaderBytes));
    Jdt.SetKnownSize(text_offset + ComposePos);
    Jdx.SetKnownSize(std::max(index_size, (number - static_cast<int64_t>(Info.BaseMsgNum) + 1) * 8));
    SizesExact = true;
    JustSaved = true;
  } else {
    ReadStart = -10;
    ReadCount = 0;
    // A save that stopped half way (a full disk) leaves no torn text or
    // header for the next one to append behind, in the middle of a file
    // that readers walk: the files are cut back to where it began.
    if (sizes_known && !DeferringAppends) {
      Jdt.CutBack(text_offset);
      Jhr.CutBack(header_offset);
      Jdx.CutBack(index_size);
    }
  }
  DropSpill();
  const TResult unlocked = UnlockHeader();
  if (rc == kIoOk) rc = unlocked.Code();
  LastError = rc;
  return rc;
}

}  // namespace kelvo
