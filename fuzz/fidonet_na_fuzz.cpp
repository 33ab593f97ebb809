// Import_FIDONET.NA on an arbitrary echo list: every base record it adds
// keeps its JAM files in the message directory under a file name no other
// record has, and the bases file holds whole records only.
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "app/processes.h"
#include "support/fuzz_bbs.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.Add("echoes.na",
            "; the echoes of the net\r\nFIDO.TEST   Testing echo\r\n\tTABBED\tWith a tab\r\n"
            "LINUX Linux talk\r\nlinux again, other case\r\nA/B Slash\r\nA_B Its file name\r\n"
            "..\\UP climbs\r\n/ABS absolute\r\nNODESC\r\n" + std::string(70, 'T') + " long\r\n");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBbs& bbs = fuzz::FuzzBbs::Get();
  fuzz::FuzzBbs::EmptyDir(bbs.DataDir());
  const bool lower = size > 0 && (data[0] & 1) != 0;
  bbs.SetIni("[Import_FIDONET.NA]\r\nfilename=" +
             fuzz::WriteScratchFile("bbs/fidonet.na", data, size) +
             "\r\nlowercase_filename=" + (lower ? "1" : "0") + "\r\n");
  bbs.NewLog();

  Import_FIDONET_NA();

  FUZZ_CHECK(FileSizeOf(MsgBasesFileName()) % sizeof(TMsgBaseRec) == 0);
  std::vector<TMsgBaseRec> bases;
  // No list, or nothing new in it, leaves no bases file.
  FUZZ_CHECK(ReadAllRecords(MsgBasesFileName(), &bases) || !FileExist(MsgBasesFileName()));
  std::set<std::string> names;
  for (const TMsgBaseRec& b : bases) {
    // The JAM files are the name with an extension: any name without a
    // separator keeps them in the directory.
    const std::string name = b.FileName.Str();
    FUZZ_CHECK(!name.empty() && name.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(JustPath(MsgBasePath(b) + ".jhr") == DirSlash(b.Path.Str()));
    FUZZ_CHECK(names.insert(b.FileName.Str()).second);
  }
  return 0;
}
