// archive.dat: every archiver entry with its command templates.
#include "commands.h"
#include "data/archive.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpArchivers(const std::string& name) {
  std::vector<TArchiveRec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  std::string out = FileHeading(name, recs.size(), sizeof(TArchiveRec));
  for (size_t i = 0; i < recs.size(); ++i) {
    const TArchiveRec& a = recs[i];
    out += RecordHeading(i, sizeof a);
    DUMP_FIELD(out, a, OSType);
    DUMP_FIELD(out, a, Active);
    DUMP_FIELD(out, a, Ext);
    DUMP_FIELD(out, a, PackCmd);
    DUMP_FIELD(out, a, UnpackCmd);
    DUMP_FIELD(out, a, Reserved2);
    DUMP_FIELD(out, a, Reserved200);
  }
  Out(out);
  return FinishDump(name, trailing, sizeof(TArchiveRec));
}

}  // namespace kelvo::data_tool
