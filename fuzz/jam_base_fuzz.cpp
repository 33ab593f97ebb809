// A damaged JAM base: the input holds ".jhr", ".jdt", ".jdx" and ".jlr",
// each but the last after its length (4 bytes, little-endian; a length
// past the input's end takes the rest). Every message is read forwards
// and backwards with its text, the last-read records are looked up and
// changed, a new message is saved and one deleted. Nothing reads outside
// the files' data, every walk ends, and what is saved reads back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

const char* const kExtensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};

std::string Le32(size_t n) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

// The four files of a base as one input.
std::string Pack(const std::vector<std::string>& files) {
  std::string s;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i + 1 < files.size()) s += Le32(files[i].size());
    s += files[i];
  }
  return s;
}

struct Text {
  size_t lines = 0;
  std::vector<std::string> first;  // the first few lines
};

// The text of the loaded message: whole lines without line ends inside
// them, never more of them or of their bytes than the kludge lines and the
// stored text hold.
Text ReadText(TJamBase& jam) {
  Text t;
  jam.BeginTextRead();
  const size_t most = jam.MsgHeader().TxtLen + jam.KludgeLines().size() + 1;
  size_t bytes = 0;
  while (!jam.TextDone()) {
    std::string line = jam.NextTextLine();
    FUZZ_CHECK(++t.lines <= most);
    FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    bytes += line.size();
    FUZZ_CHECK(bytes <= most);
    if (t.first.size() < 4) t.first.push_back(line);
  }
  return t;
}

// Names, subject and kludge lines come from the subfields read, which lie
// in ".jhr": a rendered kludge line is at most its subfield's text, the
// byte 01, a prefix of 9 and the CR, and each subfield has 8 bytes of head.
void CheckLoaded(TJamBase& jam, size_t jhr_size) {
  FUZZ_CHECK(jam.GetFromName().size() + jam.GetToName().size() + jam.GetSubject().size() <= jhr_size);
  FUZZ_CHECK(jam.KludgeLines().size() <= 2 * jhr_size);
}

void Seeds(fuzz::SeedWriter& seeds) {
  const std::string base = fuzz::ScratchDir() + "seed";
  TJamBase jam;
  jam.SetBasePath(base);
  jam.SetSpillFile(fuzz::ScratchDir() + "spill.tmp");
  if (!jam.CreateBase() || !jam.OpenBase()) fuzz::Fail(__FILE__, __LINE__, "seed base");
  struct Msg {
    const char* from;
    const char* to;
    const char* subject;
    std::vector<std::string> kludges;
    std::string text;
  };
  const Msg msgs[] = {
      {"Sysop", "All", "Welcome", {"\x01MSGID: 2:500/1 12345678", "\x01PID: test", "\x01Odd one"},
       "Hello all,\r" + std::string(90, 'w') + " and a line longer than 79 characters\r" +
           "SEEN-BY: 500/1\r\x01PATH: 500/1\r"},
      {"Some One", "Sysop", "Netmail", {"\x01INTL 2:500/1 2:500/10", "\x01" "FLAGS DIR IMM"},
       "Short\r\n\x8dsoft\r"},
      {"Gone", "Nobody", "Deleted", {}, "deleted text\r"},
      {"Long", "All", "Spilled", {"\x01REPLY: 2:500/1 12345678"}, std::string(9000, 'l')},
  };
  for (const Msg& m : msgs) {
    jam.BeginNewMsg();
    jam.SetFromName(m.from);
    jam.SetToName(m.to);
    jam.SetSubject(m.subject);
    jam.SetOrigAddr({2, 500, 1, 0});
    jam.SetDestAddr({2, 500, 10, 3});
    for (const std::string& k : m.kludges) jam.PutKludge(k);
    jam.PutText(m.text);
    (void)jam.SaveNewMsg(0);  // a hostile base may refuse it; reading on is the test
  }
  jam.SeekFromNumber(3);
  // As above: the writes may fail on a hostile base, the reads must hold.
  if (jam.LoadCurrentHeader()) (void)jam.DeleteCurrent();
  (void)jam.StoreLastRead(1, "Sysop", 2);
  (void)jam.StoreLastRead(2, "Some One", 4);
  jam.CloseBase();
  std::vector<std::string> files;
  for (const char* ext : kExtensions) files.push_back(fuzz::ReadWholeFile(base + ext));
  seeds.Add("base", Pack(files));
  // Without its last message, and with the index cut in a record.
  std::vector<std::string> cut = files;
  cut[2].resize(cut[2].size() - 11);
  seeds.Add("cut", Pack(cut));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base = fuzz::ScratchDir() + "base";
  size_t pos = 0;
  size_t jhr_size = 0;
  for (size_t i = 0; i < 4; ++i) {
    size_t len = size - pos;
    if (i < 3 && size - pos >= 4) {
      uint32_t n = 0;
      std::memcpy(&n, data + pos, 4);
      pos += 4;
      len = std::min<size_t>(n, size - pos);
    } else if (i < 3) {
      len = 0;
    }
    fuzz::WriteScratchFile(std::string("base") + kExtensions[i], data + pos, len);
    if (i == 0) jhr_size = len;
    pos += len;
  }

  TJamBase jam;
  jam.SetBasePath(base);
  jam.SetSpillFile(fuzz::ScratchDir() + "spill.tmp");
  if (!jam.OpenBase()) return 0;

  // Forwards, then backwards over the same messages.
  const int64_t high = jam.HighMsgNumber();
  const int64_t entries = high - static_cast<int64_t>(jam.BaseMsgNumber()) + 1;
  std::vector<int64_t> forward;
  for (jam.SeekFromNumber(1); jam.HasCurrentMsg(); jam.SeekNextMsg()) {
    forward.push_back(jam.CurrentNumber());
    FUZZ_CHECK(static_cast<int64_t>(forward.size()) <= entries);
    if (!jam.LoadCurrentMsg()) continue;
    CheckLoaded(jam, jhr_size);
    ReadText(jam);
  }
  // Down to 1: a damaged base numbered from 0 has a message 0 that reading
  // from 1 leaves out.
  std::vector<int64_t> backward;
  jam.SeekExactNumber(high + 1);
  jam.SeekPrevMsg();
  while (jam.HasCurrentMsg() && jam.CurrentNumber() >= 1) {
    backward.push_back(jam.CurrentNumber());
    FUZZ_CHECK(backward.size() <= forward.size());
    jam.SeekPrevMsg();
  }
  std::reverse(backward.begin(), backward.end());
  FUZZ_CHECK(backward == forward);

  jam.ReadLastRead(0);
  jam.ReadLastRead(0xFFFFFFFF);
  if (jam.StoreLastRead(7, "Fuzz", 42)) FUZZ_CHECK(jam.ReadLastRead(7) == 42);

  // A message saved into the damaged base reads back as it was composed.
  jam.BeginNewMsg();
  jam.SetFromName("From");
  jam.SetToName("To");
  jam.SetSubject("Subject");
  jam.PutKludge("\x01MSGID: 1:2/3 1234abcd");
  jam.PutLine("Hello");
  const int64_t number = jam.HighMsgNumber() + 1;
  if (jam.SaveNewMsg(0) == 0) {
    FUZZ_CHECK(jam.SeekExactNumber(number));
    FUZZ_CHECK(jam.LoadCurrentMsg());
    FUZZ_CHECK(jam.GetFromName() == "From" && jam.GetToName() == "To" &&
               jam.GetSubject() == "Subject");
    Text t = ReadText(jam);
    FUZZ_CHECK(t.lines == 2 && t.first[0] == "\x01MSGID: 1:2/3 1234abcd" &&
               t.first[1] == "Hello");
  }

  // A deleted message is skipped, or at least marked deleted.
  jam.SeekFromNumber(1);
  if (jam.HasCurrentMsg()) {
    const int64_t n = jam.CurrentNumber();
    if (jam.DeleteCurrent()) {
      jam.SeekFromNumber(n);
      FUZZ_CHECK(jam.CurrentNumber() != n || (jam.LoadCurrentHeader() && jam.HasDeletedFlag()));
    }
  }
  jam.CloseBase();
  return 0;
}
