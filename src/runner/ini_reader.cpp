#include "runner/ini_reader.h"

#include <limits>
#include <memory>

#include "common/paths.h"
#include "common/strings.h"

namespace kelvo {

namespace {

// The form in which names are compared: no characters below 32 (tabs
// included), ASCII letters in upper case.
std::string ComparisonCopy(const std::string& line) { return UpperCase(StripLow(line)); }

bool IsSkipped(const std::string& line) { return line.empty() || line[0] == ';'; }

#ifdef KELVO_INI_TRACE
// A test build notes every key it is asked for, one "section<TAB>key" line
// each, in the file that KELVO_INI_TRACE names: the test of the manual
// pages holds them against kelvo.ini(5).
void NoteKey(const std::string& section, const std::string& key) {
  static std::unique_ptr<File> trace;
  static bool looked = false;
  if (!looked) {
    looked = true;
    const std::string name = CurrentEnv()->GetEnvVar("KELVO_INI_TRACE");
    OpenOptions options;
    options.access = Access::kWrite;
    options.create = true;
    int64_t size = 0;
    if (name.empty() || CurrentEnv()->OpenFile(name, options, &trace) != kIoOk ||
        trace->Size(&size) != kIoOk || trace->Seek(size) != kIoOk) {
      trace.reset();
    }
  }
  if (!trace) return;
  const std::string line = section + "\t" + key + "\n";
  size_t wrote = 0;
  // A trace that cannot be written whole ends: the test reading it then
  // misses keys and says so, rather than trusting a trace with holes.
  if (trace->Write(line.data(), line.size(), &wrote) != kIoOk || wrote != line.size()) trace.reset();
}
#else
void NoteKey(const std::string&, const std::string&) {}
#endif

}  // namespace

TIniReader::TIniReader(const std::string& file_name) : Name(ShortStr(file_name)) {
  OpenOptions options;
  options.access = Access::kRead;
  options.lock = Lock::kShared;
  IsOpened = CurrentEnv()->OpenFile(file_name, options, &Text) == kIoOk && Text != nullptr;
  if (!IsOpened) Text.reset();
}

TIniReader::~TIniReader() {
  if (Text) Text->Close();
}

void TIniReader::SetSequential(bool on) {
  Sequential = on;
  LastSection.clear();
  if (IsOpened) Rewind();
}

void TIniReader::Rewind() {
  BufPos = BufLen = 0;
  AtEnd = Text->Seek(0) != kIoOk;
}

bool TIniReader::NextByte(char* c) {
  if (BufPos >= BufLen) {
    if (AtEnd) return false;
    size_t got = 0;
    if (Text->Read(Buf, kBufSize, &got) != kIoOk || got == 0) {
      AtEnd = true;  // a read error ends the file as far as settings go
      return false;
    }
    BufPos = 0;
    BufLen = got;
  }
  *c = Buf[BufPos++];
  return true;
}

bool TIniReader::PeekByte(char* c) {
  if (!NextByte(c)) return false;
  --BufPos;  // the byte stays in the buffer
  return true;
}

bool TIniReader::ReadLine(std::string* line) {
  line->clear();
  char c;
  if (!NextByte(&c)) return false;
  while (true) {
    if (c == '\n') return true;
    if (c == '\r') {
      // CR LF is one line end; a CR alone ends the line too.
      char next;
      if (PeekByte(&next) && next == '\n') ++BufPos;
      return true;
    }
    if (line->size() < kMaxShortString) line->push_back(c);
    if (!NextByte(&c)) return true;
  }
}

std::string TIniReader::ReadString(const std::string& section, const std::string& key,
                                   const std::string& def) {
  NoteKey(section, key);
  if (!IsOpened) return ShortStr(def);
  const std::string sect = UpperCase(section);
  const std::string upper_key = UpperCase(key);
  if (!Sequential) Rewind();

  std::string line;
  if (!(Sequential && sect == LastSection)) {
    const std::string header = "[" + sect + "]";
    bool found = false;
    while (!found && ReadLine(&line)) {
      line = StripBoth(line, ' ');
      if (IsSkipped(line)) continue;
      found = ComparisonCopy(line).find(header) != std::string::npos;
    }
    if (!found) return ShortStr(def);
  }

  LastSection = sect;
  while (ReadLine(&line)) {
    line = StripBoth(line, ' ');
    if (IsSkipped(line)) continue;
    if (line[0] == '[') {
      // The section is over. A later sequential read of it must not go on
      // into the section that follows and take that section's lines.
      LastSection.clear();
      return ShortStr(def);
    }
    std::string cmp = ComparisonCopy(line);
    if (cmp.compare(0, upper_key.size(), upper_key) == 0 &&
        cmp.find('=') != std::string::npos) {
      return StripBoth(line.substr(line.find('=') + 1), ' ');
    }
  }
  return ShortStr(def);
}

int32_t TIniReader::ReadInteger(const std::string& section, const std::string& key,
                                int32_t def) {
  int64_t v = 0;
  if (!TryStrToInt(ReadString(section, key, IntToStr(def)), &v)) return 0;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(v);
}

int32_t TIniReader::ReadIntegerRange(const std::string& section, const std::string& key,
                                     int32_t def, int32_t min, int32_t max) {
  int32_t v = ReadInteger(section, key, def);
  if (v < min) v = min;
  if (v > max) v = max;
  return v;
}

bool TIniReader::ReadBoolean(const std::string& section, const std::string& key, bool def) {
  std::string v = Copy(UpperCase(ReadString(section, key, def ? "TRUE" : "FALSE")), 1, 6);
  return v == "TRUE" || v == "1";
}

std::string TIniReader::ReadFileName(const std::string& section, const std::string& key,
                                     const std::string& def) {
  std::string value = ReadString(section, key, def);
  return value.empty() ? value : FindFileCaseless(value);
}

}  // namespace kelvo
