// TJamBase: reading a message. The header and its subfields come in one
// read (a second one for the rare header whose subfields are longer); the
// text through a window of ".jdt". Lines come whole, however long: a line
// ends at CR, at CR LF or at a lone LF, and every other byte but NUL is
// text.
#include <algorithm>
#include <cstring>

#include "common/text_run.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_subfields.h"

namespace kelvo {
namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
// The first read of a header takes this much: the fixed header and the
// subfields of nearly every message.
constexpr size_t kFirstHeaderRead = kJamMsgHeaderSize + 4000;

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

}  // namespace

void TJamBase::SetFromName(std::string_view name) { From = Cut(name, 65); }
void TJamBase::SetToName(std::string_view name) { To = Cut(name, 65); }
void TJamBase::SetSubject(std::string_view subject) { Subject = Cut(subject, 100); }

std::string TJamBase::GetWrittenText() const { return DateText(Written, 1); }

bool TJamBase::LoadCurrentHeader() {
  bool just_saved = JustSaved;
  JustSaved = false;
  From.clear();
  To.clear();
  Subject.clear();
  Kludges.clear();
  LineOpen = false;
  // The addresses belong to the message too: one without address subfields
  // must not show those of the message read before it.
  Orig = TNetAddress{};
  Dest = TNetAddress{};
  TJamIndexRec e;
  if (just_saved && HasCurrentMsg() && EntryOf(Current, &e) && LoadedIsCurrent(e)) {
    // The message this instance has just written: the buffer holds its
    // header and subfields as they went to the file.
    Written = UnixToDateTime(Header()->DateWritten);
    LastError = kIoOk;
    return true;
  }
  LoadedOffset = -1;
  LoadedNumber = -1;
  HeaderBytes = 0;
  ClearHeader();
  Written = TDateTimeRec{};
  if (!HasCurrentMsg() || !EntryOf(Current, &e)) return Fail(kJamNotLoaded);
  if (static_cast<int32_t>(e.HdrOffset) < 0) return Fail(kJamNotLoaded);
  HeaderBuf.resize(kFirstHeaderRead);
  size_t got = 0;
  int rc = ReadHeaderAt(e.HdrOffset, &got);
  if (rc == kIoOk && got == kFirstHeaderRead &&
      kJamMsgHeaderSize + static_cast<uint64_t>(Header()->SubfieldLen) > got) {
    // More subfields than the first read took: the rest, as far as the
    // file holds them.
    const int64_t in_file = FileSize(Jhr) - static_cast<int64_t>(e.HdrOffset);
    const uint64_t want = std::min<uint64_t>(kJamMsgHeaderSize + static_cast<uint64_t>(Header()->SubfieldLen),
                                             in_file > 0 ? static_cast<uint64_t>(in_file) : 0);
    if (want > got) {
      HeaderBuf.resize(static_cast<size_t>(want));
      size_t more = 0;
      rc = Jhr.ReadAt(e.HdrOffset + static_cast<int64_t>(got), HeaderBuf.data() + got,
                      static_cast<size_t>(want) - got, &more);
      got += more;
    }
  }
  if (rc != kIoOk) {
    ClearHeader();
    return Fail(rc);
  }
  if (got < kJamMsgHeaderSize) {
    // No whole header there: nothing of it is trusted.
    ClearHeader();
    return Fail(kJamNotLoaded);
  }
  HeaderBytes = got;
  LoadedOffset = e.HdrOffset;
  LoadedNumber = Current;
  Written = UnixToDateTime(Header()->DateWritten);
  LastError = kIoOk;
  return true;
}

void TJamBase::ClearHeader() {
  HeaderBuf.resize(kJamMsgHeaderSize);
  std::memset(HeaderBuf.data(), 0, kJamMsgHeaderSize);
}

uint64_t TJamBase::LoadedSubfieldBytes() const {
  return std::min<uint64_t>(Header()->SubfieldLen,
                            HeaderBytes > kJamMsgHeaderSize ? HeaderBytes - kJamMsgHeaderSize : 0);
}

int TJamBase::ReadHeaderAt(int64_t offset, size_t* got) {
  if (LockCount == 0) {
    Jhr.DropWindow();
    return Jhr.ReadAt(offset, HeaderBuf.data(), HeaderBuf.size(), got);
  }
  return Jhr.WindowReadAt(offset, HeaderBuf.data(), HeaderBuf.size(), kHeaderWindow, got);
}

bool TJamBase::LoadCurrentMsg() {
  if (!LoadCurrentHeader()) return false;
  // Every subfield whole: names, subject and kludges of any length.
  WalkSubfields(Subfields(), LoadedSubfieldBytes(), [this](uint16_t kind, const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
      case jsOrigAddr: StrToAddr(text, Orig); break;
      case jsDestAddr: StrToAddr(text, Dest); break;
      case jsSender: From.assign(text); break;
      case jsRecipient: To.assign(text); break;
      case jsSubject: Subject.assign(text); break;
      default:
        AppendSubfieldKludgeLine(kind, text, &Kludges);
        Kludges.push_back(kCr);
        break;
    }
  });
  return true;
}

void TJamBase::BeginTextRead() {
  TextOffset = Header()->TxtOffset;
  TextEnd = TextOffset + static_cast<int64_t>(Header()->TxtLen) - 1;
  // A text that reaches past the end of ".jdt" ends there. (Should the file
  // have been cut since it was last looked at, the short read ends the text.)
  if (TextEnd >= Jdt.KnownSize() && TextEnd >= LookAtSize(Jdt)) TextEnd = Jdt.KnownSize() - 1;
  TextPos = Kludges.empty() ? TextOffset : -static_cast<int64_t>(Kludges.size());
  LineOpen = false;
}

void TJamBase::BeginBodyRead() {
  BeginTextRead();
  TextPos = TextOffset;
}

bool TJamBase::TextDone() const {
  if (TextPos < 0) return false;
  return !(TextPos >= TextOffset && TextPos <= TextEnd);
}

bool TJamBase::TextSpan(const uint8_t** p, size_t* n) {
  if (TextPos < 0) {
    *p = reinterpret_cast<const uint8_t*>(Kludges.data()) +
         (static_cast<int64_t>(Kludges.size()) + TextPos);
    *n = static_cast<size_t>(-TextPos);
    return true;
  }
  if (TextDone()) return false;
  if (TextPos < ReadStart || TextPos >= ReadStart + ReadCount) {
    ReadStart = TextPos;
    size_t got = 0;
    int rc = Jdt.ReadAt(ReadStart, ReadBuf.data(), kTextWindow, &got);
    ReadCount = rc == kIoOk ? static_cast<int64_t>(got) : 0;
    if (rc != kIoOk) LastError = rc;
    if (TextPos >= ReadStart + ReadCount) {
      // The file ended (or failed) before the text did: the text ends here.
      TextEnd = TextPos - 1;
      return false;
    }
  }
  *p = ReadBuf.data() + (TextPos - ReadStart);
  *n = static_cast<size_t>(std::min(ReadStart + ReadCount, TextEnd + 1) - TextPos);
  return true;
}

void TJamBase::SkipText(size_t n) {
  const bool in_kludges = TextPos < 0;
  TextPos += static_cast<int64_t>(n);
  if (in_kludges && TextPos == 0) TextPos = TextOffset;  // the kludge lines are done
}

char TJamBase::NextTextChar() {
  const uint8_t* p;
  size_t n;
  if (!TextSpan(&p, &n)) return 0;
  SkipText(1);
  return static_cast<char>(*p);
}

std::string TJamBase::NextTextLine() {
  std::string line;
  NextTextLine(line);
  return line;
}

void TJamBase::NextTextLine(std::string& line) {
  line.clear();
  const uint8_t* p;
  size_t n;
  while (TextSpan(&p, &n)) {
    const bool kludge = TextPos < 0;
    const size_t run = PlainTextRun(p, n);
    line.append(reinterpret_cast<const char*>(p), run);
    if (run == n) {
      SkipText(n);
      continue;
    }
    const uint8_t c = p[run];
    if (c == 0) {  // NUL is no text
      SkipText(run + 1);
      continue;
    }
    // An LF right after a CR of the text is part of the same line end.
    if (c != kCr || kludge) {
      SkipText(run + 1);
    } else if (run + 1 < n) {
      SkipText(run + 1 + (p[run + 1] == kLf));
    } else {
      SkipText(run + 1);
      if (TextSpan(&p, &n) && *p == kLf) SkipText(1);
    }
    return;
  }
}

bool TJamBase::ReadBody(std::string* text) {
  text->clear();
  BeginBodyRead();
  const uint8_t* p;
  size_t n;
  LastError = kIoOk;
  while (TextSpan(&p, &n)) {
    text->append(reinterpret_cast<const char*>(p), n);
    SkipText(n);
  }
  return LastError == kIoOk;
}

}  // namespace kelvo
