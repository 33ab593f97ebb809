// The sample tree's archivers: Debian's own programs with their real
// command lines. Every one extracts without directories (no member can land
// outside the work directory) and without asking; ZIP, 7Z and ARJ pack as
// well, LZH and RAR only unpack (Debian has no packer for them). unrar-free
// matches no wildcards, so the RAR entry extracts everything.
#include "data/archive.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "init_data.h"

namespace kelvo::data_tool {

namespace {

struct SampleArchiver {
  const char* Ext;
  const char* PackCmd;
  const char* UnpackCmd;
};

const SampleArchiver kArchivers[] = {
    {"ZIP", "zip -9 -j -q %1 %2", "unzip -o -j -qq -C %1 %2 -d %3"},
    {"7Z", "7z a -t7z -y -bd -bso0 -bsp0 %1 %2", "7z e -y -bd -bso0 -bsp0 -ssc- -o%3 %1 %2"},
    {"ARJ", "arj a -e -i -y %1 %2", "arj e -i -y %1 %3 %2"},
    {"LZH", "", "lha -efiq2w=%3 %1 %2"},
    {"RAR", "", "unrar -x -f --extract-no-paths %1 %3"},
};

}  // namespace

bool InitArchivers(InitContext& ctx) {
  UseTreeConfig(ctx);
  std::string name = DataFileName(kArchiversFile);
  for (const SampleArchiver& s : kArchivers) {
    TArchiveRec a{};
    a.OSType = kArcOsThis;
    a.Active = 1;
    a.Ext = s.Ext;
    a.PackCmd = s.PackCmd;
    a.UnpackCmd = s.UnpackCmd;
    if (!AppendRecord(name, &a, sizeof a)) {
      Err("kelvo-data init: cannot write " + name + "\n");
      return false;
    }
  }
  return true;
}

}  // namespace kelvo::data_tool
