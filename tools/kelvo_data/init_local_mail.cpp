// The sample tree's mail written by its users and not sent yet: echomail in
// the linked echoes and netmail to the uplink, to the downlink and to a
// zone reached through the uplink's route masks, with the scan flags that
// posting raises; the AreaFix and FileFix help files; and the export's
// settings. The run's ExportEchoMail sends it all into the outbound. After
// the message bases and the nodes.
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/data_files.h"
#include "data/msg_base.h"
#include "common/net_address.h"
#include "init_data.h"
#include "init_steps.h"
#include "msgbase/post_message.h"
#include "runner/globals.h"

namespace kelvo::data_tool {

namespace {

struct SamplePost {
  const char* Tag;  // "" for the netmail base
  const char* From;
  const char* To;
  const char* Subject;
  TNetAddress Dest;
  std::vector<std::string> Lines;
};

const std::vector<SamplePost>& Posts() {
  static const std::vector<SamplePost> posts = {
      {"FIDOTEST", "Sysop", "All", "Hello from the sample BBS", {},
       {"This message was written on the sample BBS.", "", "Kelvo exports it to both linked nodes."}},
      {"LINUX", "Joe User", "All", "Which file system?", {},
       {"Which file system do you use for your message bases?"}},
      {"KELVO.SUPPORT", "Joe User", "All", "A question", {}, {"Only the uplink carries this echo."}},
      {"", "Sysop", "Uplink Sysop", "Netmail to the uplink", {2, 5020, 1, 0}, {"Straight to the uplink."}},
      {"", "Sysop", "Downlink Sysop", "Netmail to the downlink", {2, 5020, 1234, 0}, {"Held for the downlink."}},
      {"", "Joe User", "Far Away", "Routed netmail", {1, 100, 5, 0}, {"Routed through the uplink."}},
  };
  return posts;
}

const char kAreaFixHelp[] =
    "AreaFix of the sample BBS\r\n"
    "\r\n"
    "Send a netmail to AreaFix with your AreaFix password as its subject,\r\n"
    "one command a line:\r\n"
    "  +TAG or TAG    link an echo      -TAG          unlink it\r\n"
    "  =TAG R=n       the last n msgs   =TAG D=n      those of n days\r\n"
    "  %LIST  %LINKED  %UNLINKED  %RESCAN  %COMPRESS type  %PWD new  %HELP\r\n";
const char kFileFixHelp[] =
    "FileFix of the sample BBS\r\n"
    "\r\n"
    "Send a netmail to FileFix with your password as its subject:\r\n"
    "  +TAG or TAG    link a file echo  -TAG          unlink it\r\n"
    "  %LIST  %LINKED  %UNLINKED  %PWD new  %HELP\r\n";

}  // namespace

bool InitLocalMail(InitContext& ctx) {
  UseTreeConfig(ctx);
  // Posting spills long texts into the scratch directory.
  TempPath = ctx.Root + "temputil/";
  if (!MakePath(TempPath)) {
    Err("kelvo-data init: cannot create " + TempPath + "\n");
    return false;
  }
  for (const SamplePost& p : Posts()) {
    TMsgBaseRec base{};
    bool found = p.Tag[0] ? FindMsgBaseByTag(p.Tag, base) : FindNetmailBase(p.Dest.Zone, base);
    if (!found || !PostMessage(base, p.From, p.To, p.Subject, p.Dest, p.Lines)) {
      Err(std::string("kelvo-data init: cannot post \"") + p.Subject + "\"\n");
      return false;
    }
  }
  return WriteNewFile(DataFileName("areafixhelp.txt"), kAreaFixHelp) &&
         WriteNewFile(DataFileName("filefixhelp.txt"), kFileFixHelp) &&
         AppendIni(ctx, "\r\n[ExportEchoMail]\r\n; Hold back the mail of users on line.\r\nskip_online=true\r\n");
}

}  // namespace kelvo::data_tool
