// The TIC reader on an arbitrary file: every field keeps its limit, the
// kept lines are trimmed, not empty and do not end in Ctrl-Z, and a line
// set afterwards is found.
#include <string>

#include "common/string_list.h"
#include "common/strings.h"
#include "filebase/tic_file.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("inbound/nl000001.tic");
  seeds.Add("odd.tic",
            "area  nodelist extra\r\nFILE ../../etc/passwd\rFile  name with blanks.zip  \n"
            "From 2:5020/1@fidonet\r\nTo 1:2/3.4\r\nPW  secret\r\n\r\n   \r\nCRC 0123456789\r\n"
            "Size 99999999999999999999999\r\nReplaces *.*\r\nDesc " + std::string(300, 'd') +
            "\r\nAreadesc\r\n");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPDKStringList lines;
  TTicInfo info;
  FUZZ_CHECK(ReadTic(fuzz::WriteScratchFile("in.tic", data, size), lines, info));
  FUZZ_CHECK(info.Area.size() <= 40 && info.Area == UpperCase(info.Area));
  FUZZ_CHECK(info.AreaDesc.size() <= 40);
  FUZZ_CHECK(info.Crc.size() <= 8);
  FUZZ_CHECK(info.Desc.size() <= 50);
  FUZZ_CHECK(info.File.size() <= 255);
  FUZZ_CHECK(info.Pw.size() <= 20 && info.Pw == UpperCase(info.Pw));
  FUZZ_CHECK(info.Size.size() <= 20);
  for (int i = 0; i < lines.Count(); ++i) {
    FUZZ_CHECK(!lines[i].empty() && lines[i] == StripBoth(lines[i], ' '));
    FUZZ_CHECK(lines[i].back() != '\x1a');
  }
  SetTicLine(lines, "Path", "2:500/1");
  bool found = false;
  for (int i = 0; i < lines.Count(); ++i) found = found || TicKeyword(lines[i]) == "PATH";
  FUZZ_CHECK(found);
  return 0;
}
