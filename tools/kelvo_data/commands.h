// kelvo-data: the data tool. It makes sample BBS trees, shows what the BBS's
// files hold, checks a whole tree, and writes fixtures. Each command lives in its own file.
#ifndef KELVO_TOOLS_KELVO_DATA_COMMANDS_H_
#define KELVO_TOOLS_KELVO_DATA_COMMANDS_H_

#include <string>
#include <vector>

namespace kelvo::data_tool {

// Each command gets its arguments after the command word and returns the
// exit status; errors go to standard error with a clear message.
int CmdInit(const std::vector<std::string>& args);
int CmdDump(const std::vector<std::string>& args);
int CmdPacket(const std::vector<std::string>& args);
int CmdCheck(const std::vector<std::string>& args);

// Prints to standard output / standard error.
void Out(const std::string& text);
void Err(const std::string& text);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_COMMANDS_H_
