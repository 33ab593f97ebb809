// users.dat: the fields of each account this program reads.
#include "commands.h"
#include "data/user.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpUsers(const std::string& name) {
  std::vector<TUserRec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  std::string out = FileHeading(name, recs.size(), sizeof(TUserRec));
  for (size_t i = 0; i < recs.size(); ++i) {
    const TUserRec& u = recs[i];
    out += RecordHeading(i, sizeof u);
    DUMP_FIELD(out, u, PermIndex);
    DUMP_FIELD(out, u, UserFlags);
    DUMP_FIELD(out, u, Name);
    DUMP_FIELD(out, u, AltName);
    DUMP_FIELD(out, u, Calls);
    DUMP_FIELD(out, u, Downloads);
    DUMP_FIELD(out, u, Uploads);
    DUMP_FIELD(out, u, Posts);
  }
  Out(out);
  return FinishDump(name, trailing, sizeof(TUserRec));
}

}  // namespace kelvo::data_tool
