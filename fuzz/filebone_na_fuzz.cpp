// Import_FILEBONE.NA on an arbitrary list: every base it makes has its
// directory inside the root and its listing files in the data directory,
// and the bases file holds whole records only.
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/record_file.h"
#include "app/processes.h"
#include "support/fuzz_bbs.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// No part of the path below the root climbs out of it.
bool InsideRoot(const std::string& path, const std::string& root) {
  if (path.compare(0, root.size(), root) != 0) return false;
  const std::string rest = path.substr(root.size());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsPathSep(rest[end])) ++end;
    const std::string part = rest.substr(start, end - start);
    if (part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("filebone.na");
  seeds.Add("odd.na",
            "Area NODEDIFF  0 !  Nodelist diffs\r\n"
            "area\tTAB\t0\t!\tTabbed\r\n"
            "AREA ../UP 0 ! climbs\r\nAREA /ABS 0 ! absolute\r\nAREA C:DRIVE 0 ! drive\r\n"
            "AREA A/../B 0 ! dots\r\nAREA SUB\\DIR 0 ! backslash\r\nAREA NOBANG 0 x none\r\n"
            "AREA " + std::string(90, 'L') + " 0 ! long\r\nAREA NODEDIFF 0 ! again\r\n");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBbs& bbs = fuzz::FuzzBbs::Get();
  const std::string root = bbs.Root() + "nabases/";
  fuzz::FuzzBbs::EmptyDir(bbs.DataDir());
  fuzz::FuzzBbs::EmptyDir(root);
  const bool lower = size > 0 && (data[0] & 1) != 0;
  bbs.SetIni("[Import_FILEBONE.NA]\r\nfilename=" +
             fuzz::WriteScratchFile("bbs/filebone.na", data, size) + "\r\nroot_dir=" + root +
             "\r\nlowercase_filename=" + (lower ? "1" : "0") + "\r\n");
  bbs.NewLog();

  Import_FILEBONE_NA();

  FUZZ_CHECK(FileSizeOf(FileBasesFileName()) % sizeof(TFileBaseRec) == 0);
  std::vector<TFileBaseRec> bases;
  // No list, or nothing new in it, leaves no bases file.
  FUZZ_CHECK(ReadAllRecords(FileBasesFileName(), &bases) || !FileExist(FileBasesFileName()));
  for (const TFileBaseRec& b : bases) {
    const std::string path = b.Path.Str();
    FUZZ_CHECK(InsideRoot(path, root));
    FUZZ_CHECK(DirExists(path));
    const std::string name = b.FileName.Str();
    FUZZ_CHECK(!name.empty() && name.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(JustPath(FileBaseListName(b, ".dir")) == bbs.DataDir());
    FUZZ_CHECK(b.EchoTag.Str() == UpperCase(b.EchoTag.Str()));
  }
  return 0;
}
