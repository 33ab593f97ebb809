/*
 * Picks the command named by the first argument from one table and runs its function on the
 * arguments that follow. The same table supplies the usage text, so a new command needs an entry
 * there and nothing else here. What the function returns becomes the exit status of the program; a
 * missing or unknown command prints the usage and gives 2.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "commands.h"

namespace kelvo::data_tool {

void Out(const std::string& text) { CurrentEnv()->WriteStdout(text); }
void Err(const std::string& text) {
  // Standard error is not part of Env's terminal; a tool may write it plainly.
  fwrite(text.data(), 1, text.size(), stderr);
}

namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>&);
};

const Command kCommands[] = {
    {"init", "init DIR        create a sample BBS tree in DIR", CmdInit},
    {"dump", "dump FILE       print the records of a BBS data file", CmdDump},
    {"packet", "packet DESC PKT write an FTN packet from its readable description", CmdPacket},
    {"check", "check [--fix] [DIR]\n"
              "                  report what is wrong in the BBS tree of DIR; --fix mends\n"
              "                  what can be mended without loss", CmdCheck},
};

int Usage() {
  std::string text = "usage: kelvo-data COMMAND ...\n";
  for (const Command& c : kCommands) text += std::string("  ") + c.usage + "\n";
  Err(text);
  return 2;
}

}  // namespace
}  // namespace kelvo::data_tool

int main(int argc, char** argv) {
  using namespace kelvo::data_tool;
  if (argc < 2) return Usage();
  // The check of argc has to come first: with no command, argv + 2 would lie beyond argv + argc.
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(args);
  }
  return Usage();
}
