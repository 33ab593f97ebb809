// pelmar.dat: the fields of the system configuration this program reads,
// with every address slot in use (slots count from 1).
#include "commands.h"
#include "data/system_config.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

// Prints only when the file is exactly one record long; a file that cannot be read or has another
// size gives status 1 with nothing on standard output.
int DumpSystemConfig(const std::string& name) {
  std::vector<TSystemConfigRec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  // Whole records times the record size, plus the trailing bytes, give back the file's length for
  // the message.
  if (recs.size() != 1 || trailing != 0) {
    Err("kelvo-data dump: " + name + " holds " + std::to_string(recs.size() * sizeof(TSystemConfigRec) + trailing) +
        " bytes, not one record of " + std::to_string(sizeof(TSystemConfigRec)) + "\n");
    return 1;
  }
  const TSystemConfigRec& c = recs[0];
  std::string out = FileHeading(name, 1, sizeof c);
  DUMP_FIELD(out, c, Version);
  DUMP_FIELD(out, c, SystemPath);
  DUMP_FIELD(out, c, DataPath);
  DUMP_FIELD(out, c, LogsPath);
  DUMP_FIELD(out, c, MsgsPath);
  DUMP_FIELD(out, c, SemaPath);
  DUMP_FIELD(out, c, InboundPath);
  DUMP_FIELD(out, c, InboundUnsecure);
  DUMP_FIELD(out, c, OutboundPath);
  DUMP_FIELD(out, c, Origin);
  DUMP_FIELD(out, c, NetCrash);
  DUMP_FIELD(out, c, NetHold);
  DUMP_FIELD(out, c, NetKillSent);
  DUMP_FIELD(out, c, MsgColors);
  for (int i = 0; i < kMaxAkas; ++i) {
    // A slot is skipped only when both address and domain are unset, so one with just a domain
    // still shows. Numbers are not closed up: with slots 1 and 3 in use, the output has [1] and
    // [3].
    if (c.NetAddress[i].IsZero() && c.NetDomain[i].Empty()) continue;
    std::string slot = "[" + std::to_string(i + 1) + "]";
    Line(out, "NetAddress" + slot, Show(c.NetAddress[i]));
    Line(out, "NetDomain" + slot, Show(c.NetDomain[i]));
    Line(out, "NetPrimary" + slot, Show(c.NetPrimary[i]));
  }
  DUMP_FIELD(out, c, FDupeScan);
  DUMP_FIELD(out, c, MaxDescLines);
  Out(out);
  // Checked after the output, so a record of another version is still shown, but the status is 1.
  if (!(c.Version == kConfigVersion)) {
    Err("kelvo-data dump: " + name + " is of version " + Quoted(c.Version.Str()) + ", not " +
        kConfigVersion + "\n");
    return 1;
  }
  return 0;
}

}  // namespace kelvo::data_tool
