// The steps of "kelvo-data init DIR". Each step adds one part of the sample
// BBS tree (its own file, a function of its own), in the order init.cpp
// lists them; later steps may rely on what earlier ones made.
#ifndef KELVO_TOOLS_KELVO_DATA_INIT_STEPS_H_
#define KELVO_TOOLS_KELVO_DATA_INIT_STEPS_H_

#include <string>

#include "data/system_config.h"

namespace kelvo::data_tool {

struct InitContext {
  std::string Root;         // the tree, absolute, ending in "/"
  TSystemConfigRec Config{};  // as written to pelmar.dat by the first step
  std::string IniName;      // Root + "kelvo.ini"
};

// The directories, pelmar.dat (version, directories, three addresses with
// domains, defaults for new bases) and kelvo.ini with every process
// switched on and a log.
bool InitSystem(InitContext& ctx);

// The top lists' template, exclusion list, more users and the
// GenerateTopLists section making all five lists (after the users step).
bool InitTopLists(InitContext& ctx);

// What the file base processes and the nodelist merge work on: a base with
// a FILES.BBS and files dropped in, nodelist issues, a filebone.na, and the
// settings of those processes. After the archivers.
bool InitFileProcesses(InitContext& ctx);

// Writes a new file (replacing one of that name); false with a message on
// standard error when it fails.
bool WriteNewFile(const std::string& name, const std::string& bytes);
// Appends text (lines ending in CR LF) to the tree's kelvo.ini, such as a
// process's own section.
bool AppendIni(const InitContext& ctx, const std::string& text);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_INIT_STEPS_H_
