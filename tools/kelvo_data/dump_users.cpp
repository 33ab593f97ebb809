// users.dat: the fields of each account this program reads.
#include "commands.h"
#include "data/user.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpUsers(const std::string& name) {
  return DumpRecordFile<TUserRec>(name, [](std::string& out, const TUserRec& u) {
    DUMP_FIELD(out, u, PermIndex);
    DUMP_FIELD(out, u, UserFlags);
    DUMP_FIELD(out, u, Name);
    DUMP_FIELD(out, u, AltName);
    DUMP_FIELD(out, u, Calls);
    DUMP_FIELD(out, u, Downloads);
    DUMP_FIELD(out, u, Uploads);
    DUMP_FIELD(out, u, Posts);
  });
}

}  // namespace kelvo::data_tool
