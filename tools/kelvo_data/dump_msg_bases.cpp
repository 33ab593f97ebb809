// mbases.dat: every message base record, every field.
#include "commands.h"
#include "data/msg_base.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

// Every whole record is printed in file order, headed by its position counted from 0. Index is the
// number stored in the record, so the two can be compared when records were moved or copied.
int DumpMsgBases(const std::string& name) {
  return DumpRecordFile<TMsgBaseRec>(name, [](std::string& out, const TMsgBaseRec& b) {
    DUMP_FIELD(out, b, Index);
    DUMP_FIELD(out, b, Name);
    DUMP_FIELD(out, b, ShortName);
    DUMP_FIELD(out, b, NewsGroupName);
    DUMP_FIELD(out, b, FileName);
    DUMP_FIELD(out, b, Path);
    DUMP_FIELD(out, b, NetType);
    DUMP_FIELD(out, b, AcsList);
    DUMP_FIELD(out, b, AcsRead);
    DUMP_FIELD(out, b, AcsPost);
    DUMP_FIELD(out, b, AcsNews);
    DUMP_FIELD(out, b, AcsSysop);
    DUMP_FIELD(out, b, DisplayColors);
    DUMP_FIELD(out, b, NetAddrIndex);
    DUMP_FIELD(out, b, Origin);
    DUMP_FIELD(out, b, NewScan);
    DUMP_FIELD(out, b, QwkScan);
    DUMP_FIELD(out, b, MaxMsgs);
    DUMP_FIELD(out, b, MaxMsgsAge);
    DUMP_FIELD(out, b, HeaderFile);
    DUMP_FIELD(out, b, ReadTemplate);
    DUMP_FIELD(out, b, IndexTemplate);
    DUMP_FIELD(out, b, Flags);
    // Created goes through DUMP_TIME, which shows the packed value in hex together with its date.
    DUMP_TIME(out, b, Created);
    DUMP_FIELD(out, b, EchoTag);
    DUMP_FIELD(out, b, NetLinkId);
    DUMP_FIELD(out, b, QwkNetArea);
    // The reserved ranges are printed as well, so that bytes stored in parts meant to be unused do
    // show.
    DUMP_FIELD(out, b, Reserved238);
    DUMP_FIELD(out, b, Reserved240);
    DUMP_FIELD(out, b, Reserved397);
    DUMP_FIELD(out, b, Reserved611);
  });
}

}  // namespace kelvo::data_tool
