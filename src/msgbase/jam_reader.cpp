// TJamBase: reading a message. The header and its subfields come in one
// read; the text through a window of ".jdt" that starts a little before
// the wanted byte, so that the step back of word wrapping stays inside it.
#include <algorithm>
#include <array>
#include <cstring>

#include "common/text_run.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_subfields.h"

namespace kelvo {
namespace {

constexpr size_t kMaxKludgeBuffer = 2001;
constexpr int64_t kReadBefore = 80;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kKludgeMark = 1;
constexpr unsigned char kSoftCr = 141;

// The characters NextTextLine must look at one by one.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  t[0] = t[1] = t[10] = t[13] = t[' '] = t[141] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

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
  std::fill(HeaderBuf.begin(), HeaderBuf.end(), 0);
  Written = TDateTimeRec{};
  if (!HasCurrentMsg() || !EntryOf(Current, &e)) return Fail(kJamNotLoaded);
  if (static_cast<int32_t>(e.HdrOffset) < 0) return Fail(kJamNotLoaded);
  size_t got = 0;
  int rc = ReadAt(Jhr, e.HdrOffset, HeaderBuf.data(), HeaderBuf.size(), &got);
  if (rc != kIoOk) return Fail(rc);
  if (got < kJamMsgHeaderSize) {
    // No whole header there: nothing of it is trusted.
    std::fill(HeaderBuf.begin(), HeaderBuf.end(), 0);
    return Fail(kJamNotLoaded);
  }
  // Bytes past what was read stay zero; the walk below never reaches them.
  HeaderBytes = got;
  LoadedOffset = e.HdrOffset;
  LoadedNumber = Current;
  Written = UnixToDateTime(Header()->DateWritten);
  LastError = kIoOk;
  return true;
}

void TJamBase::AddKludgeLine(std::string_view line) {
  // A line goes in whole with its CR or not at all, so that a full buffer
  // never runs a cut kludge into the first line of the text.
  if (Kludges.size() + line.size() + 1 > kMaxKludgeBuffer) return;
  Kludges.append(line);
  Kludges.push_back(kCr);
}

bool TJamBase::LoadCurrentMsg() {
  if (!LoadCurrentHeader()) return false;
  uint64_t limit = std::min<uint64_t>({Header()->SubfieldLen, HeaderBytes - kJamMsgHeaderSize,
                                       kJamMaxSubfields});
  WalkSubfields(Subfields(), limit, [this](uint16_t kind, const uint8_t* data, size_t size) {
    size = std::min(size, SubfieldReadLimit(kind));
    std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
      case jsOrigAddr: StrToAddr(text, Orig); break;
      case jsDestAddr: StrToAddr(text, Dest); break;
      case jsSender: From = std::string(text); break;
      case jsRecipient: To = std::string(text); break;
      case jsSubject: Subject = std::string(text); break;
      default: AddKludgeLine(SubfieldKludgeLine(kind, text)); break;
    }
  });
  return true;
}

void TJamBase::BeginTextRead() {
  TextOffset = Header()->TxtOffset;
  TextEnd = TextOffset + static_cast<int64_t>(Header()->TxtLen) - 1;
  // A text that reaches past the end of ".jdt" ends there. (Should the file
  // have been cut since it was last looked at, the short read ends the text.)
  if (TextEnd >= JdtSizeSeen) {
    JdtSizeSeen = FileSize(Jdt);
    if (TextEnd >= JdtSizeSeen) TextEnd = JdtSizeSeen - 1;
  }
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

char TJamBase::NextTextChar() {
  if (TextPos < 0) {
    char c = Kludges[static_cast<size_t>(static_cast<int64_t>(Kludges.size()) + TextPos)];
    if (++TextPos == 0) TextPos = TextOffset;
    return c;
  }
  if (TextPos < ReadStart || TextPos >= ReadStart + ReadCount) {
    ReadStart = std::max<int64_t>(0, TextPos - kReadBefore);
    size_t got = 0;
    int rc = ReadAt(Jdt, ReadStart, ReadBuf.data(), kTextWindow, &got);
    ReadCount = rc == kIoOk ? static_cast<int64_t>(got) : 0;
    if (rc != kIoOk) LastError = rc;
    if (TextPos >= ReadStart + ReadCount) {
      // The file ended (or failed) before the text did: the text ends here.
      TextEnd = TextPos - 1;
      return 0;
    }
  }
  return static_cast<char>(ReadBuf[static_cast<size_t>(TextPos++ - ReadStart)]);
}

bool TJamBase::TakeWholeLine(size_t max, std::string* line) {
  const uint8_t* p;
  size_t avail;
  if (TextPos < 0) {
    p = reinterpret_cast<const uint8_t*>(Kludges.data()) + (static_cast<int64_t>(Kludges.size()) + TextPos);
    avail = static_cast<size_t>(-TextPos);
  } else if (TextPos >= ReadStart && TextPos < ReadStart + ReadCount && TextPos <= TextEnd) {
    p = ReadBuf.data() + (TextPos - ReadStart);
    avail = static_cast<size_t>(std::min(ReadStart + ReadCount, TextEnd + 1) - TextPos);
  } else {
    return false;
  }
  // A kludge line may run to the end of the kludge buffer, a text line must
  // end before it is long enough to be wrapped.
  const bool kludge = p[0] == kKludgeMark;
  const size_t scan = std::min(avail, kludge ? kMaxKludgeBuffer + 1 : max);
  const size_t n = PlainTextRun(p, scan);
  if (n == scan || p[n] != kCr) return false;
  line->assign(reinterpret_cast<const char*>(p), n);
  TextPos += static_cast<int64_t>(n + 1);
  if (TextPos == 0) TextPos = TextOffset;  // the kludge lines are done
  LineOpen = false;
  return true;
}

std::string TJamBase::NextTextLine(int limit) {
  std::string line;
  NextTextLine(limit, line);
  return line;
}

void TJamBase::NextTextLine(int limit, std::string& line) {
  const size_t max = static_cast<size_t>(std::max(limit, 0)) + 1;
  // Most lines are short and plain: they need none of the work below.
  if (!LineOpen && TakeWholeLine(max, &line)) return;
  line.clear();
  bool continued = LineOpen;
  LineOpen = true;
  bool skipped_space = false;
  bool kludge = false;
  size_t last_space = std::string::npos;  // index in line
  int64_t after_space = 0;                // text position just after it
  bool ended = false;
  // One character of the loop below; false when the line is complete.
  auto take = [&](char c) {
    if (c == 0 || c == kLf || static_cast<unsigned char>(c) == kSoftCr) return true;
    if (c == kCr) {
      LineOpen = false;
      ended = true;
      return false;
    }
    if (line.empty() && !continued && c == kKludgeMark) kludge = true;
    if (c == ' ' && continued && line.empty() && !skipped_space) {
      skipped_space = true;
      return true;
    }
    if (kludge) {
      // A kludge line is read to its CR; what lies beyond any sane length
      // is dropped rather than wrapped into a text line without its mark.
      if (line.size() < kMaxKludgeBuffer) line.push_back(c);
      return true;
    }
    line.push_back(c);
    if (c == ' ') {
      last_space = line.size() - 1;
      after_space = TextPos;
    }
    return line.size() < max;
  };
  while (!TextDone()) {
    // The text bytes already in the window go without a call per character.
    if (TextPos >= ReadStart && TextPos < ReadStart + ReadCount) {
      const int64_t stop = std::min(ReadStart + ReadCount, TextEnd + 1);
      bool more = true;
      while (more && TextPos < stop) {
        // A run of plain characters (no line end, blank or mark) goes in at
        // once, as far as the line has room.
        const uint8_t* p = ReadBuf.data() + (TextPos - ReadStart);
        size_t room = kludge ? (line.size() < kMaxKludgeBuffer ? kMaxKludgeBuffer - line.size() : 0)
                             : max - line.size();
        size_t avail = static_cast<size_t>(stop - TextPos);
        size_t run = 0;
        if (!line.empty() || continued) {
          while (run < avail && !kSpecial[p[run]]) ++run;
        }
        if (run > 0) {
          size_t n = std::min(run, room);
          line.append(reinterpret_cast<const char*>(p), n);
          TextPos += static_cast<int64_t>(run > room && kludge ? run : n);
          if (!kludge && line.size() >= max) more = false;
          continue;
        }
        char c = static_cast<char>(*p);
        ++TextPos;
        more = take(c);
      }
      if (!more) break;
      continue;
    }
    if (!take(NextTextChar())) break;
  }
  if (ended || TextDone() || kludge) return;
  if (last_space != std::string::npos) {
    line.resize(last_space + 1);
    TextPos = after_space;
  }
}

}  // namespace kelvo
