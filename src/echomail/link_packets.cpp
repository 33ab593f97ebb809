#include "echomail/link_packets.h"

#include <cstring>
#include <span>

#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_types.h"
#include "msgbase/jam_base.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr int32_t kLinkPacketBuffer = 65536;

std::string LinkPacketDir(const TEchoMailLinkRec& link) {
  return DirSlash(link.Dir.empty() ? TempPath : link.Dir);
}

std::string LinkPacketFile(const TEchoMailLinkRec& link) {
  return LinkPacketDir(link) + link.PktName + "." + IntToStr(link.Node.Index);
}

// The link's packet failed: nothing more goes to the link in this run. The
// failure is logged here, once per link, since every message for the link
// ends here the same way.
void FailLink(TEchoMailLinkRec& link, const TResult& why) {
  std::string name = link.PktFile ? link.PktFile->FileName() : LinkPacketFile(link);
  if (link.PktFile) link.PktFile->Abandon();
  link.PktFile.reset();
  std::string fate = "its mail is not sent";
  if (link.KeepFailedPacket) {
    fate = "the packet goes out as it was last committed";
  } else if (FileExist(name) && CurrentEnv()->DeleteFile(name) != kIoOk) {
    fate += "; " + name + " could not be deleted";
  }
  if (!link.WriteFailed)
    WriteLog(1, '!', "  " + why.Text() + " for " + AddrToStr(link.Node.Address) + "; " + fate);
  link.WriteFailed = true;
}

TResult LinkFailedBefore(const TEchoMailLinkRec& link) {
  return TResult::Fail(kIoDiskWrite, "write", LinkPacketFile(link));
}

// Opens a new packet for the link; a name already taken in the scratch
// directory gets a fresh one rather than being written over.
TResult StartPacket(TEchoMailLinkRec& link, const TNetAddress& origin) {
  if (!MakePath(LinkPacketDir(link))) return TResult::Fail(LastFileError, "create", LinkPacketDir(link));
  for (int attempt = 0; attempt < 10 && FileExist(LinkPacketFile(link)); ++attempt)
    link.PktName = UniquePktName();
  auto writer = std::make_unique<TPktWriter>(kLinkPacketBuffer);
  TPktHeader header = MakePktHeader(origin, link.Node.Address, link.Node.PktPassword.Str(), GetNow());
  TResult r = writer->Create(LinkPacketFile(link), header);
  if (r) link.PktFile = std::move(writer);
  return r;
}

// Echomail goes out from the base's address, or to a node of another zone
// from ours in that zone: a node takes echomail only from the address it
// knows as its link, and the other zone knows none of the base's zone.
TNetAddress EchoOrigin(const TNetAddress& base, const TEchoNodeRec& node) {
  if (base.Zone == node.Address.Zone) return base;
  const int slot = AkaForZone(node.Address.Zone, node.Domain.Str());
  return slot >= 0 ? Config.NetAddress[slot] : base;
}

}  // namespace

uint16_t PktAttributes(bool local, bool crash, bool kill_sent, bool read, bool priv) {
  uint16_t a = 0;
  if (local) a |= kPktAttrLocal;
  if (crash) a |= kPktAttrCrash;
  if (kill_sent) a |= kPktAttrKillSent;
  if (read) a |= kPktAttrReceived;
  if (priv) a |= kPktAttrPrivate;
  return a;
}

TLinkMessage LinkMessageOf(const TMsgBaseRec& base, const TJamBase& jam) {
  TLinkMessage m;
  m.Netmail = base.NetType == ntNetMail;
  m.EchoTag = base.EchoTag.Str();
  // A base whose address number is out of range speaks with the first.
  int aka = base.NetAddrIndex >= 1 && base.NetAddrIndex <= kMaxAkas ? base.NetAddrIndex : 1;
  m.BaseAddress = Config.NetAddress[aka - 1];
  m.Number = jam.GetMsgNumber();
  m.Orig = jam.GetOrigAddr();
  m.Dest = jam.GetDestAddr();
  m.Written = jam.GetWritten();
  m.Attribute = PktAttributes(jam.HasLocalFlag(), jam.HasCrashFlag(), jam.HasKillSentFlag(),
                              jam.HasReadFlag(), jam.HasPrivateFlag());
  return m;
}

TLinkWrite WriteLinkMessage(const TMsgBaseRec& base, const TJamBase& jam, TEchoMailLinkRec& link,
                            const TPDKStringList& lines, int32_t& net_count,
                            int32_t& echo_count) {
  return WriteLinkMessage(LinkMessageOf(base, jam), link, lines, net_count, echo_count);
}

bool ParseLinkPacketName(const std::string& name, int32_t* index) {
  std::string base = StripExt(name), ext = JustExt(name);
  if (base.size() != 8 || base.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  if (ext.empty() || ext.find_first_not_of("0123456789") != std::string::npos || ext.size() > 9)
    return false;
  *index = static_cast<int32_t>(StrToInt(ext));
  return true;
}

void LoadLinks(TEchoMailLinks& links, const std::string& pkt_name, const std::string& dir,
               bool journaled) {
  links.clear();
  TFileBuffer f(8192);
  if (!f.Open(EchoNodesFileName(), sizeof(TEchoNodeRec), bmOpen, kShareFull))
    return;
  TEchoNodeRec node;
  while (f.ReadRecord(&node)) {
    if (node.Active == 0) continue;
    TEchoMailLinkRec link;
    link.Node = node;
    link.PktName = pkt_name;
    link.Dir = dir;
    link.KeepFailedPacket = journaled;
    links.push_back(std::move(link));
  }
  (void)f.Close();  // read only: nothing to write out
}

void PackLinkBody(const TPDKStringList& lines, std::string* body) {
  static const std::string kEmpty;
  auto field = [&](int i) -> const std::string& { return i < lines.Count() ? lines[i] : kEmpty; };
  std::span<const std::string> text;
  if (lines.Count() > 3) text = std::span<const std::string>(lines.Items).subspan(3);
  body->clear();
  TPktWriter::PackBody(field(0), field(1), field(2), text, {}, body);
}

TLinkWrite WriteLinkMessage(const TLinkMessage& msg, TEchoMailLinkRec& link,
                            const TPDKStringList& lines, int32_t& net_count,
                            int32_t& echo_count, std::string_view body) {
  if (link.Node.Address == msg.Orig) return lwSkipped;  // never back to where it came from
  if (msg.Netmail && FindAKA(msg.Dest) != -1) return lwSkipped;  // netmail to this system
  if (link.WriteFailed) return lwFailed;
  if (LogWants(3)) {
    WriteLog(3, '+', "    Export " + msg.EchoTag + " #" + IntToStr(msg.Number) + " to " +
                         AddrToStr(link.Node.Address));
  }
  TNetAddress origin = msg.Netmail ? msg.Orig : EchoOrigin(msg.BaseAddress, link.Node);
  if (!link.PktFile) {
    TResult started = StartPacket(link, origin);
    if (!started) {
      FailLink(link, started);
      return lwFailed;
    }
  }
  const TNetAddress& dest = msg.Netmail ? msg.Dest : link.Node.Address;
  TPktMsgHeader header = MakePktMsgHeader(msg.Orig, dest, msg.Attribute, msg.Written);
  if (msg.HasDateField) std::memcpy(header.DateTime, msg.DateField, sizeof header.DateTime);
  // Kept from one message to the next for its room (there is one thread).
  static thread_local std::string packed;
  if (body.empty()) {
    PackLinkBody(lines, &packed);
    body = packed;
  }
  if (TResult wrote = link.PktFile->WriteMessage(header, body); !wrote) {
    FailLink(link, wrote);
    return lwFailed;
  }
  link.LastPacket = link.PktFile->FileName();
  if (msg.Netmail)
    ++net_count;
  else
    ++echo_count;
  uint16_t limit = link.Node.MaxPktKB;
  if (limit != 0 && link.PktFile->Size() / 1024 > limit) {
    // A failure was logged by the close; the message is in the packet.
    if (!CloseLinkPacket(link)) return lwFailed;
    link.PktName = UniquePktName();
  }
  return lwWritten;
}

TResult FlushLinkPackets(TEchoMailLinks& links) {
  TResult r;
  for (TEchoMailLinkRec& link : links) {
    if (link.PktFile) {
      if (TResult flushed = link.PktFile->Flush(); !flushed) {
        FailLink(link, flushed);
        r.Also(std::move(flushed));
      }
    }
    if (link.WriteFailed) r.Also(LinkFailedBefore(link));
  }
  return r;
}

TResult CloseLinkPacket(TEchoMailLinkRec& link) {
  if (!link.PktFile) return link.WriteFailed ? LinkFailedBefore(link) : TResult();
  TResult finished = link.PktFile->Finish();
  if (!finished) {
    FailLink(link, finished);
    return finished;
  }
  link.PktFile.reset();
  return TResult();
}

TResult CloseLinkPackets(TEchoMailLinks& links) {
  TResult r;
  for (TEchoMailLinkRec& link : links) r.Also(CloseLinkPacket(link));
  return r;
}

}  // namespace kelvo
