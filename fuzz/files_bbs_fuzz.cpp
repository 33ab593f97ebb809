// Import_FILES.BBS on an arbitrary FILES.BBS in a base's directory, with
// the layout settings taken from the input: every entry it lists names a
// file of that directory (never a path out of it) with that file's size,
// and its description reads back whole within the line limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "app/processes.h"
#include "support/fuzz_bbs.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// The base and the files of its directory, made once; a file beside the
// directory that no entry may reach.
TFileBaseRec MakeBase(fuzz::FuzzBbs& bbs) {
  const std::string dir = bbs.Root() + "files/fbbs/";
  fuzz::FuzzBbs::EmptyDir(dir + "sub/");
  fuzz::WriteScratchFile("bbs/files/fbbs/GOOD.ZIP", "1234567");
  fuzz::WriteScratchFile("bbs/files/fbbs/other.txt", "12345");
  fuzz::WriteScratchFile("bbs/files/fbbs/EMPTY.TXT", "");
  fuzz::WriteScratchFile("bbs/files/fbbs/sub/INNER.TXT", "inner");
  fuzz::WriteScratchFile("bbs/files/outside.txt", "outside");
  TFileBaseRec rec{};
  rec.Index = 1;
  rec.Name = "Fuzzed base";
  rec.FileName = "fbbs";
  rec.Path = dir;
  return rec;
}

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("files/sysutils/FILES.BBS");
  const std::string cont(13, ' ');
  seeds.Add("layouts", "good.zip  First text  \r\n" + cont + "  Second text\r\n" + cont +
                           "+mark\r\nOTHER.TXT\r\n\r\n   \r\nMISSING.ZIP  Not there\r\n"
                           "EMPTY.TXT  Nothing\r\n../outside.txt  Out\r\nsub/INNER.TXT x\r\n"
                           "\"GOOD.ZIP\" quoted\r\n" + std::string(300, 'd') + "\r\n" +
                           std::string("\x0e\x01\x00", 3));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBbs& bbs = fuzz::FuzzBbs::Get();
  static const TFileBaseRec base = MakeBase(bbs);
  const std::string dir = base.Path.Str();

  FuzzedDataProvider in(data, size);
  const char kMarks[] = {' ', '+', '|', '-'};
  std::string ini = "[Import_FILES.BBS]\r\n";
  ini += "desc_first=" + IntToStr(in.ConsumeIntegralInRange(-1, 1)) + "\r\n";
  ini += "desc_start=" + IntToStr(in.ConsumeIntegralInRange(-2, 90)) + "\r\n";
  ini += std::string("desc_char=") + kMarks[in.ConsumeIntegralInRange(0, 3)] + "\r\n";
  ini += std::string("update_files=") + (in.ConsumeBool() ? "true" : "false") + "\r\n";
  bbs.SetIni(ini);
  bbs.NewLog();
  fuzz::FuzzBbs::EmptyDir(bbs.DataDir());
  FUZZ_CHECK(AppendFileBase(base));
  fuzz::WriteScratchFile("bbs/files/fbbs/files.bbs", in.ConsumeRemainingBytesAsString());

  Import_FILES_BBS();

  std::vector<TFileListRec> entries;
  FUZZ_CHECK(ReadAllRecords(FileBaseListName(base, ".dir"), &entries));
  for (const TFileListRec& e : entries) {
    const std::string name = e.FileName.Str();
    FUZZ_CHECK(IsPlainFileName(name));
    const std::string file = FindFileCaseless(dir + name);
    FUZZ_CHECK(FileExist(file));
    FUZZ_CHECK(e.Size == FileSizeOf(file));
    FUZZ_CHECK(e.DescLines <= Config.MaxDescLines);
    std::vector<std::string> lines;
    FUZZ_CHECK(ReadDescLines(FileBaseListName(base, ".des"), e.DescPtr, e.DescLines, &lines));
  }
  return 0;
}
