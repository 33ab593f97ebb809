#include "echomail/outbound_names.h"

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "platform/env.h"

namespace kelvo {

std::string OutboundBaseName(const TNetAddress& addr) {
  if (addr.Point != 0) return IntToHex(addr.Point, 8);
  return IntToHex((static_cast<uint32_t>(addr.Net) << 16) | addr.Node, 8);
}

std::string MailPacketExt(uint8_t flavour) {
  switch (flavour) {
    case nfCrash: return ".cut";
    case nfDirect: return ".dut";
    case nfHold: return ".hut";
    default: return ".out";
  }
}

std::string FlowFileExt(uint8_t flavour) {
  switch (flavour) {
    case nfCrash: return ".clo";
    case nfDirect: return ".dlo";
    case nfHold: return ".hlo";
    default: return ".flo";
  }
}

std::string ArcMailName(const TNetAddress& orig, const TNetAddress& dest) {
  if (dest.Point != 0) return IntToHex(dest.Point, 8);
  uint16_t net = static_cast<uint16_t>(orig.Net - dest.Net);
  uint16_t node = static_cast<uint16_t>(orig.Node - dest.Node);
  return IntToHex(net, 4) + IntToHex(node, 4);
}

std::string BundleDayCode(int day) {
  static const char* const kCodes[7] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  return kCodes[((day % 7) + 7) % 7];
}

bool IsSequenceChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

char NextSequenceChar(char c) {
  if (c >= '0' && c <= '8') return static_cast<char>(c + 1);
  if (c == '9') return 'a';
  if (c >= 'a' && c <= 'y') return static_cast<char>(c + 1);
  if (c == 'z') return '0';
  return '1';  // not a sequence character: counts as "0"
}

std::string NextBundleName(std::string_view name) {
  std::string ext = LowerCase(JustExt(name));
  if (ext.empty()) return std::string(name);
  ext.back() = NextSequenceChar(ext.back());
  return StripExt(name) + "." + ext;
}

std::string UniquePktName() {
  // Two calls in one hundredth of a second would give the same name; the
  // last name is remembered, and a call that would repeat it waits 10 ms
  // for the next hundredth, so that this run never hands out one twice.
  static uint32_t last = 0xFFFFFFFFu;
  Env* env = CurrentEnv();
  uint32_t value = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) env->SleepMillis(10);
    CivilTime t = env->LocalTime(env->UnixNow());
    uint32_t hundredths = static_cast<uint32_t>((env->TickMillis() / 10) % 100);
    uint32_t seconds = static_cast<uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
    value = static_cast<uint32_t>(t.day) * 10000000u + seconds * 100u + hundredths;
    if (value != last) break;
  }
  if (value == last) ++value;
  last = value;
  return IntToHex(value, 8);
}

bool UsesHomeOutbound(const TNetAddress& addr, std::string_view domain) {
  for (int i = 0; i < kMaxAkas; ++i) {
    if (Config.NetPrimary[i] != 0 && Config.NetAddress[i].Zone == addr.Zone &&
        SameDomain(Config.NetDomain[i].Str(), domain))
      return true;
  }
  return false;
}

std::string NodeOutboundDir(const TNetAddress& addr, std::string_view domain) {
  std::string outbound = DirSlash(Config.OutboundPath.Str());
  std::string dir;
  if (UsesHomeOutbound(addr, domain)) {
    dir = outbound;
  } else {
    // The mailer finds the other zones of the outbound's domain beside it,
    // under its own name; another domain's zones are named after that
    // domain.
    std::string zone = "." + IntToHex(addr.Zone, 3);
    size_t end = outbound.size();
    while (end > 0 && IsPathSep(outbound[end - 1])) --end;
    std::string own = JustFile(outbound.substr(0, end));
    dir = ParentDir(outbound) +
          (SameDomain(domain, DefaultDomain()) ? own + zone : LowerCase(std::string(domain) + zone)) + "/";
  }
  if (addr.Point != 0) {
    TNetAddress node = addr;
    node.Point = 0;
    dir += OutboundBaseName(node) + ".pnt/";
  }
  return dir;
}

bool UsesHomeOutbound(const TEchoNodeRec& node) {
  return UsesHomeOutbound(node.Address, node.Domain.Str());
}

std::string NodeOutboundDir(const TEchoNodeRec& node) {
  return NodeOutboundDir(node.Address, node.Domain.Str());
}

}  // namespace kelvo
