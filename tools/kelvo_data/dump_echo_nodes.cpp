// echonode.dat: every node record, every field. Passwords are shown: the
// sysop runs this on his own files to see what is stored.
#include "commands.h"
#include "data/echo_node.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpEchoNodes(const std::string& name) {
  return DumpRecordFile<TEchoNodeRec>(name, [](std::string& out, const TEchoNodeRec& n) {
    DUMP_FIELD(out, n, Index);
    DUMP_FIELD(out, n, Active);
    DUMP_FIELD(out, n, Address);
    DUMP_FIELD(out, n, Domain);
    DUMP_FIELD(out, n, ArcType);
    DUMP_FIELD(out, n, Flavour);
    DUMP_FIELD(out, n, MaxPktKB);
    DUMP_FIELD(out, n, RouteMasks);
    DUMP_FIELD(out, n, FixPassword);
    DUMP_FIELD(out, n, LastBundleDay);
    DUMP_FIELD(out, n, LastBundleSeq);
    DUMP_FIELD(out, n, MaxArcKB);
    DUMP_FIELD(out, n, PktPassword);
    DUMP_FIELD(out, n, UseFileBox);
    DUMP_FIELD(out, n, FileBox);
    DUMP_FIELD(out, n, TicPassword);
    DUMP_FIELD(out, n, Reserved4);
    DUMP_FIELD(out, n, Reserved64);
    DUMP_FIELD(out, n, Reserved361);
    DUMP_FIELD(out, n, Reserved560);
    DUMP_FIELD(out, n, Reserved684);
  });
}

}  // namespace kelvo::data_tool
