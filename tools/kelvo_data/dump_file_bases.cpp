// fbases.dat: every file base record, every field.
#include "commands.h"
#include "data/file_base.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

// The order of the lines below is the order of the output. Show is chosen by each field's type, so
// a field of a type without an overload in dump_format.h does not compile.
int DumpFileBases(const std::string& name) {
  return DumpRecordFile<TFileBaseRec>(name, [](std::string& out, const TFileBaseRec& b) {
    DUMP_FIELD(out, b, Index);
    DUMP_FIELD(out, b, Name);
    DUMP_FIELD(out, b, FtpName);
    DUMP_FIELD(out, b, FileName);
    DUMP_FIELD(out, b, DispFile);
    DUMP_FIELD(out, b, Template);
    DUMP_FIELD(out, b, AcsList);
    DUMP_FIELD(out, b, AcsFtp);
    DUMP_FIELD(out, b, AcsDownload);
    DUMP_FIELD(out, b, AcsUpload);
    DUMP_FIELD(out, b, AcsHatch);
    DUMP_FIELD(out, b, AcsSysop);
    DUMP_FIELD(out, b, Path);
    DUMP_FIELD(out, b, NewScan);
    DUMP_FIELD(out, b, Flags);
    // DUMP_TIME adds the readable date to the packed number, and prints a plain 0 when no time is
    // set.
    DUMP_TIME(out, b, Created);
    DUMP_FIELD(out, b, NetAddrIndex);
    DUMP_FIELD(out, b, EchoTag);
  });
}

}  // namespace kelvo::data_tool
