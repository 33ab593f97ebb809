// The INI reader on an arbitrary file: a fixed set of reads in normal and in
// sequential mode. Values stay within a short string, ranges hold, and a
// sequential walk of a key ends.
#include <cstdint>
#include <string>

#include "common/strings.h"
#include "runner/ini_reader.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

struct Read {
  const char* section;
  const char* key;
};

// Names the program reads, and the corner cases of empty names.
constexpr Read kReads[] = {
    {"General", "pelmar_directory"}, {"General", "logfile"},  {"General", "logtype"},
    {"General", "maxlogsize"},       {"general", "loglevel"}, {"General", "logstamp"},
    {"General", "toss"},             {"Toss", "forward"},     {"Toss", "twit"},
    {"Nodelist", "nodefile"},        {"", ""},                {"General", ""},
    {"", "key"},                     {"[x]", "a=b"},
};

constexpr size_t kReadCount = sizeof kReads / sizeof kReads[0];

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("kelvo.ini");
  seeds.Add("lists.ini",
            "[Nodelist]\r\nnodefile=/bbs/nodelist/nodelist\r\n ; a comment\r\n"
            "NODEFILE = second\rnodefile=third\n[Toss]\r\nforward=2:500/1\r\n"
            "twit=Some One\r\n\t[General]\r\ntoss=TRUE\r\nlogtype=-12345678901\r\n");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIniReader ini(fuzz::WriteScratchFile("fuzz.ini", data, size));
  FUZZ_CHECK(ini.Opened());
  std::string first[kReadCount];
  for (size_t i = 0; i < kReadCount; ++i) {
    const Read& r = kReads[i];
    first[i] = ini.ReadString(r.section, r.key, "default");
    FUZZ_CHECK(first[i].size() <= kMaxShortString);
    int32_t n = ini.ReadIntegerRange(r.section, r.key, 5, -3, 10);
    FUZZ_CHECK(n >= -3 && n <= 10);
    ini.ReadBoolean(r.section, r.key, true);
  }

  // Sequential reads of one section after another search forward only.
  ini.SetSequential(true);
  for (const Read& r : kReads) ini.ReadString(r.section, r.key, "default");
  // Every value of a walk takes a line of its own, so a walk ends within
  // the number of lines.
  for (const Read& r : kReads) {
    ini.SetSequential(true);
    size_t values = 0;
    while (ini.ReadString(r.section, r.key, "\x01") != "\x01") {
      ++values;
      FUZZ_CHECK(values <= size);
    }
  }

  // Back in normal mode every read starts from the top again.
  ini.SetSequential(false);
  for (size_t i = 0; i < kReadCount; ++i) {
    FUZZ_CHECK(ini.ReadString(kReads[i].section, kReads[i].key, "default") == first[i]);
  }
  return 0;
}
