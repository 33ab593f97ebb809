// The JAM base dumper of kelvo-data dump: prints the base to standard
// output and returns the exit status.
#ifndef KELVO_TOOLS_KELVO_DATA_DUMP_JAM_H_
#define KELVO_TOOLS_KELVO_DATA_DUMP_JAM_H_

#include <string>

namespace kelvo::data_tool {

// A JAM message base, named by any of its files (".jhr", ".jdt", ".jdx",
// ".jlr"): the header info, then every message.
int DumpJamBase(const std::string& name);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_DUMP_JAM_H_
