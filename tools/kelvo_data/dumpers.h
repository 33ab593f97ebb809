// The dumpers of "kelvo-data dump", one per kind of BBS data file. Each
// prints the file named to standard output and returns the exit status.
#ifndef KELVO_TOOLS_KELVO_DATA_DUMPERS_H_
#define KELVO_TOOLS_KELVO_DATA_DUMPERS_H_

#include <string>

namespace kelvo::data_tool {

int DumpSystemConfig(const std::string& name);  // pelmar.dat
int DumpMsgBases(const std::string& name);      // mbases.dat
int DumpFileBases(const std::string& name);     // fbases.dat
int DumpFileList(const std::string& name);      // a base's .dir, with .des and .dfx
int DumpEchoNodes(const std::string& name);     // echonode.dat
int DumpLinks(const std::string& name);         // a .lnk link file
int DumpArchivers(const std::string& name);     // archive.dat
int DumpUsers(const std::string& name);         // users.dat
int DumpPacket(const std::string& name);        // an FTN packet

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_DUMPERS_H_
