// kelvo-data dump FILE: prints a BBS data file as readable records. The kind
// of file is told by its name; each kind has its own dumper in its own file.
#include "commands.h"
#include "common/paths.h"
#include "common/strings.h"
#include "dump_jam.h"
#include "dumpers.h"

namespace kelvo::data_tool {

namespace {

struct Kind {
  const char* name;  // the file name, or "." + the extension
  int (*dump)(const std::string&);
};

const Kind kKinds[] = {
    {"pelmar.dat", DumpSystemConfig}, {"mbases.dat", DumpMsgBases},
    {"fbases.dat", DumpFileBases},    {"echonode.dat", DumpEchoNodes},
    {"archive.dat", DumpArchivers},   {"users.dat", DumpUsers},
    {".dir", DumpFileList},           {".lnk", DumpLinks},
    {".pkt", DumpPacket},             {".out", DumpPacket},
    {".cut", DumpPacket},             {".dut", DumpPacket},
    {".hut", DumpPacket},
    {".jhr", DumpJamBase},            {".jdt", DumpJamBase},
    {".jdx", DumpJamBase},            {".jlr", DumpJamBase},
};

// Link packets in the scratch directory: an extension of digits (the node).
bool IsLinkPacketName(const std::string& ext) {
  return ext.size() > 1 && ext.find_first_not_of(".0123456789") == std::string::npos;
}

}  // namespace

int CmdDump(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    Err("usage: kelvo-data dump FILE\n");
    return 2;
  }
  const std::string& name = args[0];
  std::string file = LowerCase(JustFile(name));
  std::string ext = "." + LowerCase(JustExt(name));
  for (const Kind& k : kKinds) {
    if (file == k.name || ext == k.name) return k.dump(name);
  }
  if (IsLinkPacketName(ext)) return DumpPacket(name);
  Err("kelvo-data dump: unknown kind of file: " + name +
      " (known: pelmar.dat, mbases.dat, fbases.dat, echonode.dat, archive.dat, users.dat, "
      "*.dir, *.lnk, packets *.pkt *.?ut and link packets *.N, "
      "a JAM base's *.jhr *.jdt *.jdx *.jlr)\n");
  return 1;
}

}  // namespace kelvo::data_tool
