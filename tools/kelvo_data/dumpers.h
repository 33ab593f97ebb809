// The dumpers of kelvo-data dump, one per kind of file, each in its own
// file. Each prints what it read to standard output and returns the exit
// status.
#ifndef KELVO_TOOLS_KELVO_DATA_DUMPERS_H_
#define KELVO_TOOLS_KELVO_DATA_DUMPERS_H_

#include <string>

namespace kelvo::data_tool {

// A JAM message base, named by any of its files (".jhr", ".jdt", ".jdx",
// ".jlr"): the header info, then every message.
bool IsJamBaseFile(const std::string& name);
int DumpJamBase(const std::string& name);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_DUMPERS_H_
