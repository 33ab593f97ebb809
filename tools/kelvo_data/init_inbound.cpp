// The sample tree's inbound mail from the uplink: a packet and a ZIP
// bundle for the echomail import to toss. They hold echomail for the
// linked areas (forwarded on to the downlink), a duplicate for the dupe
// base, a message for an area that does not exist yet (created, since the
// sample import creates areas), netmail for the sysop and netmail for the
// downlink (routed there).
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/paths.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data/msg_base.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_writer.h"
#include "init_data.h"
#include "platform/env.h"

namespace kelvo::data_tool {
namespace {

constexpr TNetAddress kUplink{2, 5020, 1, 0};
constexpr TNetAddress kUs{2, 5020, 999, 0};
constexpr TNetAddress kDownlink{2, 5020, 1234, 0};
constexpr const char* kUplinkPassword = "UPPKT";

struct SampleMessage {
  const char* Area;  // empty for netmail
  const char* From;
  const char* To;
  const char* Subject;
  TNetAddress Dest;  // netmail
  const char* Serial;
  std::vector<std::string> Text;
};

std::vector<std::string> MessageLines(const SampleMessage& m) {
  std::vector<std::string> lines;
  if (m.Area[0]) {
    lines.push_back(std::string("AREA:") + m.Area);
  } else {
    lines.push_back("\x01INTL " + AddrToStr(m.Dest) + " " + AddrToStr(kUplink));
  }
  lines.push_back("\x01MSGID: " + AddrToStr(kUplink) + " " + m.Serial);
  lines.push_back("\x01PID: Uplink tosser 1.0");
  for (const std::string& t : m.Text) lines.push_back(t);
  if (m.Area[0]) {
    lines.push_back("--- Uplink tosser 1.0");
    lines.push_back(" * Origin: The sample uplink (" + AddrToStr(kUplink) + ")");
    lines.push_back("SEEN-BY: 5020/1 999");
    lines.push_back("\x01PATH: 5020/1");
  }
  return lines;
}

bool WritePacket(const std::string& name, const std::vector<SampleMessage>& msgs,
                 const TDateTimeRec& written) {
  TPktWriter w;
  if (!w.Create(name, MakePktHeader(kUplink, kUs, kUplinkPassword, GetNow()))) return false;
  for (const SampleMessage& m : msgs) {
    TNetAddress dest = m.Area[0] ? kUs : m.Dest;
    uint16_t attr = m.Area[0] ? 0 : kPktAttrPrivate;
    std::vector<std::string> lines = MessageLines(m);
    if (!w.WriteMessage(MakePktMsgHeader(kUplink, dest, attr, written), m.To, m.From, m.Subject, lines)) {
      w.Abandon();
      return false;
    }
  }
  return static_cast<bool>(w.Finish());
}

const std::vector<SampleMessage> kPacketMessages = {
    {"LINUX", "Tux Fan", "All", "Kernel news", {}, "5a000001",
     {"A new kernel is out.", "It is forwarded to the downlink.", "", "Regards, Tux Fan"}},
    {"KELVO.SUPPORT", "Curious User", "All", "Question about the toss", {}, "5a000002",
     {"How are bundles tossed?"}},
    // The same message again, as a second link would bring it.
    {"LINUX", "Tux Fan", "All", "Kernel news", {}, "5a000001",
     {"A new kernel is out.", "It is forwarded to the downlink.", "", "Regards, Tux Fan"}},
    {"NEW.ECHO", "Area Maker", "All", "A brand new echo", {}, "5a000003",
     {"Nobody here carries this echo yet."}},
    {"", "Uplink Sysop", "Sysop", "Netmail for the sysop", kUs, "5a000004",
     {"Hello, this netmail is for you."}},
    {"", "Uplink Sysop", "Down Sysop", "Netmail for the downlink", kDownlink, "5a000005",
     {"This one goes on to 2:5020/1234."}},
};

const std::vector<SampleMessage> kBundleMessages = {
    {"LINUX", "Tux Fan", "All", "Distribution news", {}, "5a000006",
     {"A message that came in a ZIP bundle."}},
    {"KELVO.SUPPORT", "Uplink Sysop", "Curious User", "Re: Question about the toss", {}, "5a000007",
     {"They are unpacked, and their packets are tossed one by one."}},
};

}  // namespace

bool InitInboundMail(InitContext& ctx) {
  UseTreeConfig(ctx);
  std::string inbound = ctx.Config.InboundPath.Str();
  std::string work = ctx.Root + "temputil/";
  TDateTimeRec written = GetNow();

  // A local base that receives the duplicates.
  TMsgBaseRec dupes{};
  dupes.Index = static_cast<uint16_t>(NextMsgBaseIndex());
  dupes.Name = "Duplicates";
  dupes.ShortName = "dupes";
  dupes.NewsGroupName = "Duplicates";
  dupes.FileName = "dupes";
  dupes.NetType = ntLocal;
  dupes.AcsSysop = "s255";
  if (!SetField(dupes.Path, ctx.Config.MsgsPath.Str(), "the message base directory") ||
      !AppendMsgBase(dupes)) {
    Err("kelvo-data init: cannot add the dupe base\n");
    return false;
  }

  std::string packet = inbound + "1a2b3c4d.pkt";
  if (!WritePacket(packet, kPacketMessages, written)) {
    Err("kelvo-data init: cannot write " + packet + "\n");
    return false;
  }
  // The bundle is named as the uplink names its bundles for us.
  std::string inner = work + "5e6f7a8b.pkt";
  std::string bundle = inbound + ArcMailName(kUplink, kUs) + ".su0";
  bool ok = MakePath(work) && WritePacket(inner, kBundleMessages, written);
  if (ok) RunArchiver(work, bundle, "ZIP", inner, adPack);
  (void)CurrentEnv()->DeleteFile(inner);  // in the work directory, not the inbound
  if (!ok || !FileExist(bundle)) {
    Err("kelvo-data init: cannot make the bundle " + bundle + " (is zip installed?)\n");
    return false;
  }
  // The packet arrived first, the bundle a minute later.
  int64_t now = CurrentEnv()->UnixNow();
  if (CurrentEnv()->SetFileTime(packet, now - 120) != kIoOk ||
      CurrentEnv()->SetFileTime(bundle, now - 60) != kIoOk) {
    Err("kelvo-data init: cannot set the time of " + packet + "\n");
    return false;
  }

  return AppendIni(ctx,
                   "\r\n[ImportEchoMail]\r\n"
                   "auto_create=true\r\n"
                   "dupe_msg_index=" + std::to_string(dupes.Index) + "\r\n"
                   "unsecure_dir=true\r\n"
                   "forward=sysop;Kelvo Sysop\r\n"
                   "twit=Known Troll\r\n");
}

}  // namespace kelvo::data_tool
