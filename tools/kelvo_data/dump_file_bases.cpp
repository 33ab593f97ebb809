// fbases.dat: every file base record, every field.
#include "commands.h"
#include "data/file_base.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpFileBases(const std::string& name) {
  std::vector<TFileBaseRec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  std::string out = FileHeading(name, recs.size(), sizeof(TFileBaseRec));
  for (size_t i = 0; i < recs.size(); ++i) {
    const TFileBaseRec& b = recs[i];
    out += RecordHeading(i, sizeof b);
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
    DUMP_TIME(out, b, Created);
    DUMP_FIELD(out, b, NetAddrIndex);
    DUMP_FIELD(out, b, EchoTag);
  }
  Out(out);
  return FinishDump(name, trailing, sizeof(TFileBaseRec));
}

}  // namespace kelvo::data_tool
