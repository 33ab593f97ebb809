// kelvo-data dump FILE: prints a BBS data file as readable records. The kind
// of file is told by its name (and, where that is not enough, its size);
// each kind has its own dumper in its own file.
#include "commands.h"
#include "dump_jam.h"

namespace kelvo::data_tool {

int CmdDump(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    Err("usage: kelvo-data dump FILE\n");
    return 2;
  }
  if (IsJamBaseFile(args[0])) return DumpJamBase(args[0]);
  Err("kelvo-data dump: unknown kind of file: " + args[0] + "\n");
  return 1;
}

}  // namespace kelvo::data_tool
