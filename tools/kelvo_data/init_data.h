// The steps of "kelvo-data init" that fill the BBS's data files: message
// bases with their link files, file bases with their directories and
// listings, the echomail nodes, the archivers and the users. They run after
// the system step, in this order (the bases link to the nodes' indexes).
#ifndef KELVO_TOOLS_KELVO_DATA_INIT_DATA_H_
#define KELVO_TOOLS_KELVO_DATA_INIT_DATA_H_

#include <cstdint>
#include <span>
#include <string>

#include "commands.h"
#include "data/system_config.h"
#include "init_steps.h"

namespace kelvo::data_tool {

// The Index of the sample nodes, which the link files name.
constexpr int32_t kUplinkIndex = 1;
constexpr int32_t kDownlinkIndex = 2;

bool InitEchoNodes(InitContext& ctx);
bool InitMessageBases(InitContext& ctx);
bool InitFileBases(InitContext& ctx);
bool InitArchivers(InitContext& ctx);
bool InitUsers(InitContext& ctx);
// Messages to purge, pack and link, text files to post, an echo list and a
// base on disk without a record (after the bases and users).
bool InitMsgProcesses(InitContext& ctx);
// Local mail not sent yet, the AreaFix and FileFix help files and the
// export's settings (after the bases and the nodes).
bool InitLocalMail(InitContext& ctx);
// Inbound mail from the uplink (a packet and a ZIP bundle), a dupe base
// and the import's settings; after the bases, nodes and archivers.
bool InitInboundMail(InitContext& ctx);
// The file echo toss settings, a TIC pair in the inbound and a hatch entry
// (after the bases, nodes and archivers it uses).
bool InitFileEcho(InitContext& ctx);

// A sample account: its two names, its flags and the counts the top lists
// rank.
struct SampleUser {
  const char* Name;
  const char* AltName;
  uint32_t Flags;
  int32_t Calls;
  uint16_t Downloads;
  int32_t Uploads;
  int32_t Posts;
};
// Appends the accounts to "users.dat", numbered on from those there.
bool AppendSampleUsers(std::span<const SampleUser> users);

// The library's list operations find the data files through Config: each
// step points it at the tree being made.
inline void UseTreeConfig(const InitContext& ctx) { Config = ctx.Config; }

// Stores text in a record field, or says on standard error that it does
// not fit (the sample tree's directory is too deep for the BBS's fields).
template <size_t N>
bool SetField(PStr<N>& field, const std::string& text, const char* what) {
  if (text.size() > N) {
    Err(std::string("kelvo-data init: ") + what + " is longer than " + std::to_string(N) +
        " characters: " + text + "\n");
    return false;
  }
  field = text;
  return true;
}

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_INIT_DATA_H_
