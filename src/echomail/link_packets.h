// Link packets: while the import or the export runs, the mail for each
// active node goes into one packet per node, named PktName + "." + the
// node's Index, so that the bundling finds the node again: the export's in
// the scratch directory, the import's in a directory that outlives the run
// (see forward_journal.h). TEchoMailLinks holds the active nodes with their
// open packets.
//
// A packet that meets a write error is abandoned, and its link stays failed
// for the rest of the run: no later message goes to it. The packet of a
// link that keeps its packets (the import's, whose commits the forwarding
// journal records) is left as it is, to be put back to its last commit
// (forward_journal.h); any other is deleted and never bundled. Messages
// count as written for a link only once FlushLinkPackets or
// CloseLinkPackets has succeeded for it.
#ifndef KELVO_ECHOMAIL_LINK_PACKETS_H_
#define KELVO_ECHOMAIL_LINK_PACKETS_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/result.h"
#include "common/string_list.h"
#include "data/echo_node.h"
#include "data/msg_base.h"
#include "common/net_address.h"
#include "echomail/pkt_writer.h"

namespace kelvo {

class TJamBase;

struct TEchoMailLinkRec {
  TEchoNodeRec Node{};
  std::unique_ptr<TPktWriter> PktFile;  // none until the first message
  std::string PktName;                  // base name of the current packet
  std::string Dir;                      // where it is written; empty: TempPath
  // A packet that failed stays for the forwarding journal to put back.
  bool KeepFailedPacket = false;
  bool WriteFailed = false;
  // The packet file the last message written for the node went into.
  std::string LastPacket;
};
using TEchoMailLinks = std::vector<TEchoMailLinkRec>;

// What WriteLinkMessage needs of the message and its base.
struct TLinkMessage {
  bool Netmail = false;   // the base is a netmail base
  std::string EchoTag;    // the base's tag, for the log
  TNetAddress BaseAddress;  // the base's system address (echomail origin)
  int64_t Number = 0;
  TNetAddress Orig, Dest;   // the message's addresses
  TDateTimeRec Written;
  // A forwarded copy carries the date field it arrived with, byte for byte
  // (seconds, the SEAdog form); any other message its written date.
  bool HasDateField = false;
  char DateField[20] = {};
  void CarryDateField(const char (&field)[20]) {
    HasDateField = true;
    std::memcpy(DateField, field, sizeof DateField);
  }
  uint16_t Attribute = 0;   // FTS-0001 bits (PktAttributes)
};

enum TLinkWrite : uint8_t {
  lwWritten,   // the message is in the link's packet
  lwSkipped,   // not for this link (its own message, netmail to us)
  lwFailed,    // the link's packet failed; the message did not go out
};

// The FTS-0001 bits of a message with these flags.
uint16_t PktAttributes(bool local, bool crash, bool kill_sent, bool read, bool priv);

// The facts of the message loaded in jam, of the base described by base.
TLinkMessage LinkMessageOf(const TMsgBaseRec& base, const TJamBase& jam);

// A link packet is named by an 8-digit hexadecimal base and the decimal
// Index of its node; *index gets it. False for any other name.
bool ParseLinkPacketName(const std::string& name, int32_t* index);

// One element per active node of "echonode.dat", in file order, writing
// its packets into dir (empty: the scratch directory); with journaled, a
// packet that fails is kept (see above).
void LoadLinks(TEchoMailLinks& links, const std::string& pkt_name, const std::string& dir = "",
               bool journaled = false);

// What a link packet holds of a message after its header: lines as
// WriteLinkMessage takes them, packed (TPktWriter::PackBody) into *body.
void PackLinkBody(const TPDKStringList& lines, std::string* body);

// Appends the message to the link's packet. lines: to name, from name,
// subject, then the text lines (kludges and "AREA:" included); body, when
// not empty, is what PackLinkBody made of them. Counts the message
// in net_count or echo_count when it was written.
TLinkWrite WriteLinkMessage(const TLinkMessage& msg, TEchoMailLinkRec& link,
                            const TPDKStringList& lines, int32_t& net_count,
                            int32_t& echo_count, std::string_view body = {});
// The same for the message loaded in jam.
TLinkWrite WriteLinkMessage(const TMsgBaseRec& base, const TJamBase& jam, TEchoMailLinkRec& link,
                            const TPDKStringList& lines, int32_t& net_count,
                            int32_t& echo_count);

// Writes out what the open packets hold; fails when a link failed (now or
// before in the run). Logged here, once per link, as the link fails.
TResult FlushLinkPackets(TEchoMailLinks& links);
// Ends and closes every open packet; fails when a link failed.
TResult CloseLinkPackets(TEchoMailLinks& links);
TResult CloseLinkPacket(TEchoMailLinkRec& link);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_LINK_PACKETS_H_
