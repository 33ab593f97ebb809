#include "echomail/pkt_writer.h"

#include <cstring>

#include "common/paths.h"
#include "platform/env.h"

namespace kelvo {

std::string FormatPktDate(const TDateTimeRec& dt) {
  // Every message written takes this: the usual dates are put together at
  // once, exactly as the mask gives them; any other goes through the mask.
  if (dt.Year < 1000 || dt.Year > 9999 || dt.Month < 1 || dt.Month > 12 || dt.Day > 99 ||
      dt.Hour > 99 || dt.Min > 99 || dt.Sec > 99)
    return FormatDate(dt, "DD NNN YY  HH:II:SS");
  char out[19];
  auto two = [&out](int at, int v) {
    out[at] = static_cast<char>('0' + v / 10);
    out[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, dt.Day);
  out[2] = ' ';
  std::memcpy(out + 3, kMonthNames[dt.Month - 1], 3);
  out[6] = ' ';
  two(7, dt.Year % 100);
  out[9] = out[10] = ' ';
  two(11, dt.Hour);
  out[13] = ':';
  two(14, dt.Min);
  out[16] = ':';
  two(17, dt.Sec);
  return std::string(out, sizeof out);
}

TPktHeader MakePktHeader(const TNetAddress& orig, const TNetAddress& dest,
                         std::string_view password, const TDateTimeRec& now) {
  TPktHeader h;
  std::memset(&h, 0, sizeof h);
  h.OrigNode = orig.Node;
  h.OrigNet = orig.Net;
  h.QMOrigZone = h.OrigZone = orig.Zone;
  h.OrigPoint = orig.Point;
  h.DestNode = dest.Node;
  h.DestNet = dest.Net;
  h.QMDestZone = h.DestZone = dest.Zone;
  h.DestPoint = dest.Point;
  h.Year = now.Year;
  h.Month = now.Month > 0 ? static_cast<uint16_t>(now.Month - 1) : 0;
  h.Day = now.Day;
  h.Hour = now.Hour;
  h.Minute = now.Min;
  h.Second = now.Sec;
  h.PktVer = kPktVersion;
  h.ProdCodeLo = h.ProdCodeHi = kPktProductCode;
  h.CapWordCopy = kCapWordCopy;
  h.CapWord = kCapWord;
  std::memcpy(h.Password, password.data(), std::min(password.size(), sizeof h.Password));
  return h;
}

TPktMsgHeader MakePktMsgHeader(const TNetAddress& orig, const TNetAddress& dest,
                               uint16_t attribute, const TDateTimeRec& written) {
  TPktMsgHeader m;
  std::memset(&m, 0, sizeof m);
  m.MsgType = kPktMsgType;
  m.OrigNode = orig.Node;
  m.OrigNet = orig.Net;
  m.DestNode = dest.Node;
  m.DestNet = dest.Net;
  m.Attribute = attribute;
  std::string date = FormatPktDate(written);
  std::memcpy(m.DateTime, date.data(), std::min(date.size(), sizeof m.DateTime - 1));
  return m;
}

TPktWriter::TPktWriter(int32_t buf_size) : BufSize(buf_size) {}

TPktWriter::~TPktWriter() { Abandon(); }

TResult TPktWriter::Create(const std::string& name, const TPktHeader& header) {
  Abandon();
  HadError = false;
  ErrorCode = 0;
  AppendedAt = -1;
  if (FileExist(name)) return TResult::Fail(kIoAccessDenied, "create", name);
  if (!OpenBuffered(Buffer, name, BufSize, 1, bmCreate, kShareFull))
    return TResult::Fail(LastFileError, "create", name);
  Name = name;
  if (!WriteBytes(&header, sizeof header)) {
    TResult r = Outcome();
    Abandon();
    // Only the header was there: nothing is lost with it.
    (void)CurrentEnv()->DeleteFile(name);
    return r;
  }
  return TResult();
}

TResult TPktWriter::Outcome() const {
  return HadError ? TResult::Fail(ErrorCode, "write", Name) : TResult();
}

namespace {

// Where the first message of type 0 (the packet's end) begins, walking the
// packed messages from the header on; -1 when the walk meets a message of
// another type or the end of the file first.
int64_t PacketEnd(TFileBuffer& f) {
  if (!f.Seek(sizeof(TPktHeader))) return -1;
  int64_t at = sizeof(TPktHeader);
  uint8_t type[2];
  for (;;) {
    const int64_t start = at;
    if (f.ReadBlock(type, 2) != 2) return -1;
    if (type[0] == 0 && type[1] == 0) return start;
    if (type[0] != kPktMsgType || type[1] != 0) return -1;
    // The rest of the header, then the names, the subject and the text,
    // each ended by a NUL.
    uint8_t rest[sizeof(TPktMsgHeader) - 2];
    if (f.ReadBlock(rest, sizeof rest) != static_cast<int32_t>(sizeof rest)) return -1;
    at = start + static_cast<int64_t>(sizeof(TPktMsgHeader));
    for (int fields = 0; fields < 4;) {
      uint8_t chunk[4096];
      int32_t got = f.ReadBlock(chunk, sizeof chunk);
      if (got <= 0) return -1;
      int32_t i = 0;
      for (; i < got && fields < 4; ++i)
        if (chunk[i] == 0) ++fields;
      at += i;
      if (i < got && !f.Seek(at)) return -1;
    }
  }
}

}  // namespace

bool TPktWriter::OpenAppend(const std::string& name) {
  Abandon();
  HadError = false;
  ErrorCode = 0;
  if (!OpenBuffered(Buffer, name, BufSize, 1, bmOpen, kShareFull)) return false;
  Name = name;
  int64_t size = Buffer->Size();
  TPktHeader header;
  bool packet = size >= static_cast<int64_t>(sizeof header + 2) &&
                Buffer->ReadBlock(&header, sizeof header) == sizeof header &&
                header.PktVer == kPktVersion && PacketEnd(*Buffer) == size - 2 &&
                Buffer->Seek(size);
  if (!packet) {
    (void)Buffer->Close();  // nothing written: the file is as it was
    Buffer.reset();
    return false;
  }
  AppendedAt = size;
  HeadToHold = 2;
  HeadWritten = false;
  return true;
}

TResult TPktWriter::Flush() {
  if (!Buffer) return TResult::Fail(kIoNotOpen, "write", Name);
  if (!Buffer->Flush() && !HadError) {
    HadError = true;
    ErrorCode = Buffer->WriteErrorCode();
  }
  return Outcome();
}

void TPktWriter::RollBack() {
  // Best effort: what was added is cut; the old end bytes are written back
  // only when the head went over them (until then they are untouched).
  std::unique_ptr<kelvo::File> f;
  OpenOptions options;
  options.access = Access::kReadWrite;
  if (CurrentEnv()->OpenFile(Name, options, &f) != kIoOk) return;
  static const uint8_t kEnd[2] = {0, 0};
  size_t wrote = 0;
  bool ended = !HeadWritten ||
               (f->Seek(AppendedAt - 2) == kIoOk && f->Write(kEnd, 2, &wrote) == kIoOk && wrote == 2);
  // Cut or not, the packet reads as it did once its old end bytes stand.
  if (ended) (void)f->Truncate(AppendedAt);
  (void)f->Close();
}

bool TPktWriter::WriteBytes(const void* data, size_t size) {
  if (!Buffer) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (HeadToHold > 0 && size > 0) {
    Head[2 - HeadToHold--] = *p++;
    --size;
  }
  // A single buffered write must not be larger than the buffer.
  while (size > 0) {
    int32_t n = size > static_cast<size_t>(BufSize) ? BufSize : static_cast<int32_t>(size);
    if (!Buffer->WriteBlock(p, n)) HadError = true;
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (Buffer->WriteError()) HadError = true;
  if (HadError && ErrorCode == 0) ErrorCode = Buffer->WriteErrorCode();
  return !HadError;
}

namespace {

// A NUL inside a name or line would end the field early and shift every
// field after it for the reader: it is left out. At most max bytes go in.
void AppendField(std::string_view s, std::string* out, size_t max = std::string_view::npos) {
  if (s.find('\0') == std::string_view::npos) {
    out->append(s.substr(0, max));
    return;
  }
  size_t kept = 0;
  for (char c : s) {
    if (c == '\0') continue;
    if (kept++ == max) break;
    out->push_back(c);
  }
}

}  // namespace

void TPktWriter::PackBody(std::string_view to, std::string_view from, std::string_view subject,
                          std::span<const std::string> lines, std::string_view trailer,
                          std::string* body) {
  // The names and the subject within the lengths of FTS-0001, which peers
  // hold packets to (one over, and a whole packet can be refused).
  const std::pair<std::string_view, size_t> fields[] = {
      {to, kPktNameLimit}, {from, kPktNameLimit}, {subject, kPktSubjectLimit}};
  for (const auto& [s, max] : fields) {
    AppendField(s, body, max);
    body->push_back('\0');
  }
  for (const std::string& line : lines) {
    AppendField(line, body);
    body->push_back('\r');
  }
  if (!trailer.empty()) {
    AppendField(trailer, body);
    body->push_back('\r');
  }
  body->push_back('\0');
}

TResult TPktWriter::WriteMessage(const TPktMsgHeader& header, std::string_view to,
                                 std::string_view from, std::string_view subject,
                                 std::span<const std::string> lines,
                                 std::string_view trailer) {
  Scratch.assign(reinterpret_cast<const char*>(&header), sizeof header);
  PackBody(to, from, subject, lines, trailer, &Scratch);
  if (!WriteBytes(Scratch.data(), Scratch.size())) return Outcome();
  return TResult();
}

TResult TPktWriter::WriteMessage(const TPktMsgHeader& header, std::string_view body) {
  if (!WriteBytes(&header, sizeof header) || !WriteBytes(body.data(), body.size())) return Outcome();
  return TResult();
}

TResult TPktWriter::Finish() {
  if (!Buffer) return TResult::Fail(kIoNotOpen, "write", Name);
  static const uint8_t kEnd[2] = {0, 0};
  // A failure of the end bytes is kept in HadError and reported below.
  WriteBytes(kEnd, 2);
  if (AppendedAt >= 0 && HeadToHold == 0 && !HadError) {
    // What was added is out, up to its end (and whatever a run that
    // stopped left behind it goes); the head over the old end bytes makes
    // it part of the packet.
    if (!Buffer->Truncate() || !Buffer->Seek(AppendedAt - 2)) {
      HadError = true;
    } else {
      HeadWritten = true;
      if (!Buffer->WriteBlock(Head, 2) || !Buffer->Flush()) HadError = true;
    }
  }
  if (!Buffer->Close() && !HadError) {
    HadError = true;
    ErrorCode = Buffer->WriteErrorCode();
  }
  Buffer.reset();
  if (HadError && AppendedAt >= 0) RollBack();
  AppendedAt = -1;
  HeadToHold = 0;
  return Outcome();
}

void TPktWriter::Abandon() {
  if (!Buffer) return;
  if (!Buffer->Close() && !HadError) {
    HadError = true;
    ErrorCode = Buffer->WriteErrorCode();
  }
  Buffer.reset();
  if (AppendedAt >= 0) RollBack();
  AppendedAt = -1;
  HeadToHold = 0;
}

int64_t TPktWriter::Size() { return Buffer ? Buffer->Size() : FileSizeOf(Name); }

}  // namespace kelvo
