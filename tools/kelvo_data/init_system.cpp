// The first step of the sample tree: the BBS's directories, its system
// configuration and the INI file that runs every process with a log.
#include <cstring>

#include "commands.h"
#include "common/paths.h"
#include "init_steps.h"
#include "app/processes.h"

namespace kelvo::data_tool {

namespace {

struct TSampleAddress {
  TNetAddress Address;
  const char* Domain;
  bool HomeZone;  // mail of this zone goes to the outbound directory itself
};

// The home domain's outbound is named after it, as mailers expect; other
// zones and domains get directories beside it ("fsxnet.015").
constexpr const char* kHomeDomain = "fidonet";

const TSampleAddress kAddresses[] = {
    {{2, 5020, 999, 0}, kHomeDomain, true},
    {{2, 5020, 999, 1}, kHomeDomain, false},
    {{21, 1, 100, 0}, "fsxnet", false},
};

bool SetPath(PStr<80>& field, const std::string& dir) {
  if (dir.size() > field.Capacity()) return false;
  field = dir;
  return MakePath(dir);
}

std::string IniText(const InitContext& ctx) {
  std::string s =
      "; Settings of the sample BBS made by kelvo-data init.\r\n"
      "[General]\r\n"
      "pelmar_directory=" + ctx.Root + kConfigFileName + "\r\n"
      "logfile=kelvo.log\r\n"
      "logtype=1\r\n"
      "maxlogsize=500\r\n"
      "maxlogfiles=5\r\n"
      "loglevel=3\r\n"
      "logstamp=NNN DD HH:II:SS\r\n"
      "\r\n"
      "; The processes, in the order they run.\r\n";
  for (const TProcessEntry& p : kProcesses) s += std::string(p.Name) + "=true\r\n";
  return s;
}

}  // namespace

bool InitSystem(InitContext& ctx) {
  TSystemConfigRec& c = ctx.Config;
  c = TSystemConfigRec{};
  c.Version = kConfigVersion;
  const std::string& r = ctx.Root;
  bool ok = SetPath(c.SystemPath, r) && SetPath(c.DataPath, r + "data/") &&
            SetPath(c.LogsPath, r + "logs/") && SetPath(c.MsgsPath, r + "msgbase/") &&
            SetPath(c.SemaPath, r + "semaphore/") && SetPath(c.InboundPath, r + "inbound/") &&
            SetPath(c.InboundUnsecure, r + "unsecure/") &&
            SetPath(c.OutboundPath, r + kHomeDomain + "/");
  if (!ok) {
    Err("kelvo-data init: cannot make the directories of " + r +
        " (each path holds at most 80 characters)\n");
    return false;
  }
  for (size_t i = 0; i < std::size(kAddresses); i++) {
    c.NetAddress[i] = kAddresses[i].Address;
    c.NetDomain[i] = kAddresses[i].Domain;
    c.NetPrimary[i] = kAddresses[i].HomeZone ? 1 : 0;
  }
  c.Origin = "Kelvo sample BBS";
  const uint8_t colours[5] = {7, 15, 11, 14, 10};
  std::memcpy(c.MsgColors, colours, sizeof colours);
  c.FDupeScan = 2;
  c.MaxDescLines = 25;

  std::string record(reinterpret_cast<const char*>(&c), sizeof c);
  return WriteNewFile(r + kConfigFileName, record) && WriteNewFile(ctx.IniName, IniText(ctx));
}

}  // namespace kelvo::data_tool
