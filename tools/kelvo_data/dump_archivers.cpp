// archive.dat: every archiver entry with its command templates.
#include "commands.h"
#include "data/archive.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

// Inactive entries are printed like active ones. DumpRecordFile calls the lambda once for each
// whole record and returns 1 when the file is unreadable or ends in part of one.
int DumpArchivers(const std::string& name) {
  return DumpRecordFile<TArchiveRec>(name, [](std::string& out, const TArchiveRec& a) {
    DUMP_FIELD(out, a, OSType);
    DUMP_FIELD(out, a, Active);
    DUMP_FIELD(out, a, Ext);
    DUMP_FIELD(out, a, PackCmd);
    DUMP_FIELD(out, a, UnpackCmd);
    DUMP_FIELD(out, a, Reserved2);
    DUMP_FIELD(out, a, Reserved200);
  });
}

}  // namespace kelvo::data_tool
