#include "echomail/pkt_reader.h"

#include <cstring>

#include "common/dates.h"
#include "common/text_run.h"
#include "common/jam_crc.h"
#include "common/strings.h"

namespace kelvo {
namespace {

// The reader takes the file in blocks of this size from its buffered file,
// so that a packet costs one disk read per block, never one per byte.
constexpr int32_t kReadBlock = 32768;
// Line strings kept from one message for the next: as many as an everyday
// message has, so that reading one allocates nothing per line; a message
// of more lines than this costs its extra lines only while it is read.
constexpr size_t kSpareLines = 10000;

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// A kludge's number argument as a point; false for anything that is no
// whole number of 0 to 65535 (the point then stays as it was).
bool PointValue(const std::string& line, uint16_t* point) {
  int64_t value = 0;
  if (!TryStrToInt(WordGet(2, line), &value) || value < 0 || value > 0xFFFF) return false;
  *point = static_cast<uint16_t>(value);
  return true;
}

// A number of one or more digits, all of the text.
bool Digits(std::string_view s, int32_t* value) {
  if (s.empty() || s.size() > 4) return false;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ParsePktDate(const char (&field)[20], TDateTimeRec* written) {
  const std::string date = CStrToStr(field, sizeof field);
  std::vector<std::string_view> words;
  for (size_t at = 0; at < date.size();) {
    size_t end = date.find(' ', at);
    if (end == std::string::npos) end = date.size();
    if (end > at) words.push_back(std::string_view(date).substr(at, end - at));
    at = end + 1;
  }
  // The SEAdog form begins with the day of the week.
  int32_t day = 0;
  if (!words.empty() && !Digits(words[0], &day)) words.erase(words.begin());
  if (words.size() < 4 || !Digits(words[0], &day)) return false;
  int32_t month = 0;
  for (int m = 0; m < 12; ++m)
    if (SameText(words[1], kMonthNames[m])) month = m + 1;
  int32_t year = 0, hour = 0, minute = 0, second = 0;
  if (month == 0 || !Digits(words[2], &year)) return false;
  const std::string_view time = words[3];
  if (time.size() != 5 && time.size() != 8) return false;
  if (time[2] != ':' || !Digits(time.substr(0, 2), &hour) || !Digits(time.substr(3, 2), &minute))
    return false;
  if (time.size() == 8 && (time[5] != ':' || !Digits(time.substr(6, 2), &second))) return false;
  if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  *written = TDateTimeRec{static_cast<uint16_t>(year < 100 ? ExpandTwoDigitYear(year) : year),
                          static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                          static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                          static_cast<uint16_t>(second)};
  return true;
}

TPKTReader::TPKTReader() = default;

TPKTReader::~TPKTReader() { ClosePacket(); }

bool TPKTReader::OpenPacket(const std::string& name) {
  ClosePacket();
  if (!OpenBuffered(PktFile, name, kReadBlock, 1, bmOpen, kShareReadOnly)) return false;
  FileSize = PktFile->Size();
  Chunk.resize(kReadBlock);
  ChunkPos = ChunkLen = 0;
  ChunkStart = 0;
  AtEnd = false;
  if (!ReadBytes(&PktHeader, sizeof PktHeader) || PktHeader.PktVer != kPktVersion) {
    ClosePacket();
    return false;
  }
  if (PktHeader.QMOrigZone == 0 && PktHeader.OrigZone != 0) PktHeader.QMOrigZone = PktHeader.OrigZone;
  if (PktHeader.QMDestZone == 0 && PktHeader.DestZone != 0) PktHeader.QMDestZone = PktHeader.DestZone;
  PktOrig = {PktHeader.QMOrigZone, PktHeader.OrigNet, PktHeader.OrigNode, 0};
  PktDest = {PktHeader.QMDestZone, PktHeader.DestNet, PktHeader.DestNode, 0};
  PktPass = CStrToStr(PktHeader.Password, sizeof PktHeader.Password);
  // Type 2+ (FSC-0039): bit 0 of the capability word, which its copy gives
  // byte-swapped; the other bits name further packet types a packer knows.
  const uint16_t swapped = static_cast<uint16_t>(PktHeader.CapWordCopy << 8 | PktHeader.CapWordCopy >> 8);
  if ((PktHeader.CapWord & kCapWord) != 0 && PktHeader.CapWord == swapped) {
    PktOrig.Point = PktHeader.OrigPoint;
    PktDest.Point = PktHeader.DestPoint;
    // A point may give its net as -1 and its boss's net in AuxNet (FSC-0048).
    if (PktHeader.OrigNet == kPointNet && PktOrig.Point != 0) PktOrig.Net = PktHeader.AuxNet;
  }
  IsOpen = true;
  return true;
}

void TPKTReader::OpenBytes(std::vector<uint8_t> bytes, int64_t start) {
  ClosePacket();
  Chunk = std::move(bytes);
  ChunkPos = 0;
  ChunkLen = Chunk.size();
  ChunkStart = start;
  FileSize = start + static_cast<int64_t>(ChunkLen);
  AtEnd = false;  // without a file, what the bytes hold is all
  IsOpen = true;
}

void TPKTReader::ClosePacket() {
  ClearLines();
  if (PktFile) (void)PktFile->Close();  // read only: nothing to write out
  PktFile.reset();
  IsOpen = false;
  ChunkPos = ChunkLen = 0;
  ChunkStart = 0;
  FileSize = 0;
  AtEnd = true;
}

void TPKTReader::ClearLines() {
  for (std::string& line : Lines) {
    if (Spare.size() >= kSpareLines) break;
    line.clear();
    Spare.push_back(std::move(line));
  }
  if (Lines.capacity() > kSpareLines)
    std::vector<std::string>().swap(Lines);
  else
    Lines.clear();
}

void TPKTReader::AddLine(std::string_view text) {
  if (Lines.size() >= static_cast<size_t>(kPktReplyMaxLines)) return;
  NewLine();
  Lines.back().assign(text.substr(0, kPktReplyLineMax));
}

int64_t TPKTReader::PacketPosition() const {
  return ChunkStart + static_cast<int64_t>(ChunkPos);
}

bool TPKTReader::Fill() {
  if (ChunkPos < ChunkLen) return true;
  if (Refill() < 0) return false;
  --ChunkPos;  // Refill handed out the first byte; put it back
  return true;
}

int TPKTReader::Refill() {
  if (AtEnd || !PktFile) return -1;
  ChunkStart += static_cast<int64_t>(ChunkLen);
  ChunkPos = 0;
  int32_t got = PktFile->ReadBlock(Chunk.data(), kReadBlock);
  ChunkLen = got > 0 ? static_cast<size_t>(got) : 0;
  if (ChunkLen == 0) {
    AtEnd = true;
    return -1;
  }
  return Chunk[ChunkPos++];
}

bool TPKTReader::ReadBytes(void* dest, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(dest);
  while (count > 0) {
    if (ChunkPos >= ChunkLen) {
      int c = Refill();
      if (c < 0) return false;
      *out++ = static_cast<uint8_t>(c);
      --count;
      continue;
    }
    size_t n = ChunkLen - ChunkPos;
    if (n > count) n = count;
    std::memcpy(out, Chunk.data() + ChunkPos, n);
    ChunkPos += n;
    out += n;
    count -= n;
  }
  return true;
}

void TPKTReader::ReadCString(std::string& dest, size_t max) {
  dest.clear();
  for (;;) {
    int c = NextByte();
    if (c <= 0) return;
    if (dest.size() < max) dest.push_back(static_cast<char>(c));
  }
}

void TPKTReader::NewLine() {
  if (Spare.empty()) {
    Lines.emplace_back();
    // Room for an everyday line in the strings that are kept for reuse.
    if (Lines.size() <= kSpareLines) Lines.back().reserve(kPktReplyLineMax + 1);
  } else {
    Lines.push_back(std::move(Spare.back()));
    Spare.pop_back();
  }
}

bool TPKTReader::ReadMessage() {
  if (!IsOpen) return false;
  MsgBegin = PacketPosition();
  if (!ReadBytes(&MsgHeader, sizeof MsgHeader)) return false;
  // A message type of 0 is the packet's end; whatever follows it is not
  // part of the packet.
  if (MsgHeader.MsgType == 0) return false;
  ParseDate();
  ReadCString(ToName, kPktToNameMax);
  ReadCString(FromName, kPktFromNameMax);
  ReadCString(Subject, kPktSubjectMax);

  ClearLines();
  NewLine();
  bool first_line = true;
  bool after_cr = false;  // an LF right after a CR is part of that line end
  Kludges = {};
  for (;;) {
    if (ChunkPos >= ChunkLen && !Fill()) break;
    const uint8_t* p = Chunk.data() + ChunkPos;
    if (after_cr) {
      after_cr = false;
      if (*p == '\n') {
        ++ChunkPos;
        continue;
      }
    }
    // A line is read whole, however long: its bytes up to the line end go
    // in as runs, every byte but NUL, CR and LF kept as it is.
    size_t run = PlainTextRun(p, ChunkLen - ChunkPos);
    if (run > 0) {
      Lines.back().append(reinterpret_cast<const char*>(p), run);
      ChunkPos += run;
      continue;
    }
    int c = Chunk[ChunkPos++];
    if (c == 0) break;  // the end of the message
    // CR, CR LF or a lone LF ends the line.
    if (c == '\r') after_cr = true;
    std::string& line = Lines.back();
    if (first_line) {
      first_line = false;
      if (StartsWith(line, "AREA:")) {
        ApplyFirstLine(line);
        continue;  // the "AREA:" line is not part of the text
      }
      AreaTag = kNetmailTag;
    }
    if (!line.empty() && line[0] == '\x01') NoteKludge(line);
    NewLine();
  }
  // A message that ended before its first CR still has a first line: its
  // area is decided by it too, never left over from the message before.
  if (first_line) {
    if (StartsWith(Lines.back(), "AREA:"))
      ApplyFirstLine(Lines.back());
    else
      AreaTag = kNetmailTag;
  }
  if (!Lines.empty() && Lines.back().empty()) {
    Spare.push_back(std::move(Lines.back()));
    Lines.pop_back();
  }
  ApplyAddresses();
  ComputeDupeKey();
  MsgEnd = PacketPosition();
  return true;
}

void TPKTReader::NoteKludge(const std::string& line) {
  TMsgKludges& k = Kludges;
  std::string key = Copy(line, 2, 5);
  if (key == "INTL ") {
    // A part that does not parse is as good as none.
    TNetAddress a{};
    if (StrToAddr(WordGet(2, line), a)) {
      k.IntlDest = a;
      k.HaveIntlDest = true;
    }
    a = {};
    if (StrToAddr(WordGet(3, line), a)) {
      k.IntlOrig = a;
      k.HaveIntlOrig = true;
    }
  } else if (key == "MSGID") {
    TNetAddress a{};
    if (StrToAddr(WordGet(2, line), a)) {
      k.MsgId = a;
      k.HaveMsgId = true;
    }
  } else if (key == "FMPT ") {
    if (PointValue(line, &k.Fmpt)) k.HaveFmpt = true;
  } else if (key == "TOPT ") {
    if (PointValue(line, &k.Topt)) k.HaveTopt = true;
  }
}

// Echomail comes from its MSGID's address (else the packet's sender) and
// goes to the packet's destination. A netmail's addresses are those of its
// INTL line (FTS-4001); without one they are the message header's net and
// node in the packet's zone, as FTS-0001 has them. FMPT and TOPT give the
// points, wherever they stand.
void TPKTReader::ApplyAddresses() {
  const TMsgKludges& k = Kludges;
  if (AreaTag == kNetmailTag) {
    MsgDest = k.HaveIntlDest ? k.IntlDest
                             : TNetAddress{PktDest.Zone, MsgHeader.DestNet, MsgHeader.DestNode, 0};
    MsgOrig = k.HaveIntlOrig ? k.IntlOrig
              : k.HaveMsgId  ? k.MsgId
                             : TNetAddress{PktOrig.Zone, MsgHeader.OrigNet, MsgHeader.OrigNode, 0};
  } else {
    MsgDest = k.HaveIntlDest ? k.IntlDest : PktDest;
    MsgOrig = k.HaveMsgId ? k.MsgId : PktOrig;
  }
  if (k.HaveFmpt) MsgOrig.Point = k.Fmpt;
  if (k.HaveTopt) MsgDest.Point = k.Topt;
}

void TPKTReader::ApplyFirstLine(std::string& line) {
  AreaTag = StripBoth(UpperCase(std::string_view(line).substr(5))).substr(0, kPktAreaTagMax);
  line.clear();
}

void TPKTReader::ParseDate() {
  std::string date = CStrToStr(MsgHeader.DateTime, sizeof MsgHeader.DateTime);
  TimeText = Copy(date, 12, 5);
  std::string month = UpperCase(Copy(date, 4, 3));
  for (int m = 0; m < 12; ++m) {
    if (month == UpperCase(kMonthNames[m])) {
      month = ZeroPad2(m + 1);
      break;
    }
  }
  DateText = month + "/" + Copy(date, 1, 2) + "/" + Copy(date, 8, 2);
}

void TPKTReader::ComputeDupeKey() {
  std::string header = ShortStr(DateText + TimeText + AreaTag + FromName + ToName + Subject);
  DupeKey.HeaderCrc = JamCrc(header);
  uint32_t body = 0xFFFFFFFFu;
  for (const std::string& line : Lines) {
    if (line.empty() || line[0] == '\x01' || StartsWith(line, "SEEN-BY")) continue;
    body = JamCrcUpdate(body, line);
  }
  DupeKey.BodyCrc = body;
}

}  // namespace kelvo
