/*
 * Carries out the commands of one request and collects the answers in a single reply. RunCommand
 * splits a line into a command and the shared Argument, which the command methods read, and passes
 * it on; area commands first call FindArea and then work on Base or FileBase, whichever Kind
 * selects. Changes to the node are made in the session's own copy and stored by SaveNode.
 * BuildFixReply has to run before any command, and Finish last, because it closes the rescan
 * packet and sends the reply.
 */
#include "echomail/fix_session.h"

#include "common/dates.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/link_file.h"
#include "echomail/direct_netmail.h"
#include "echomail/forward_journal.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_types.h"
#include "echomail/pkt_writer.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr uint16_t kReplyAttribute = kPktAttrPrivate | kPktAttrLocal;
constexpr size_t kMaxFixPassword = 20;
// Of fixed length, so that the mask does not tell how long the password is.
constexpr const char* kMaskedPassword = "********";
constexpr const char* kUnknownArea = "Unknown echo area";
constexpr const char* kNotSaved = "Not changed: the change could not be saved; please try again later";

}  // namespace

TFixSession::TFixSession(TFixKind kind, const TEchoNodeRec& node, const TPKTReader& request,
                         int32_t& net_count, int32_t& echo_count)
    : Kind(kind), Node(node), Request(request), NetCount(net_count), EchoCount(echo_count) {
  Links[0].Node = node;
  Links[0].PktName = UniquePktName();
  // Beside the import's link packets, committed and bundled with them.
  Links[0].Dir = ForwardPacketPath();
}

void TFixSession::BuildFixReply() {
  // The reply comes from the address the request was written to, but goes to the address in the
  // node's record.
  const TNetAddress& us = Request.MsgDest;
  const TNetAddress& them = Node.Address;
  const TDateTimeRec now = GetNow();
  Reply.PktHeader = MakePktHeader(us, them, Node.PktPassword.Str(), now);
  Reply.PktOrig = Reply.MsgOrig = us;
  Reply.PktDest = Reply.MsgDest = them;
  Reply.MsgHeader = MakePktMsgHeader(us, them, kReplyAttribute, now);
  Reply.ToName = Request.FromName;
  Reply.FromName = std::string(KindText()) + "FIX";
  Reply.Subject = std::string(KindText()) + "FIX response";
  // The control lines below must open the message, so whatever the reply held goes first.
  Reply.ClearLines();
  AddLine(kIntlKludge + NodeAddrToStr(them) + " " + NodeAddrToStr(us));
  AddLine(kTidKludge);
  // The INTL line names the systems without their points, so a point gets a line of its own:
  // them.Point 7 adds one with 7, us.Point 0 adds none.
  if (them.Point != 0) AddLine(kToptKludge + IntToStr(them.Point));
  if (us.Point != 0) AddLine(kFmptKludge + IntToStr(us.Point));
}

void TFixSession::RunCommand(const std::string& line) {
  // One comma anywhere makes the comma the separator, which lets an argument hold blanks:
  // "%PWD,NEW WORD" gives "NEW WORD", while "%PWD NEW WORD" gives only "NEW".
  const char sep = line.find(',') != std::string::npos ? ',' : ' ';
  const std::string command = UpperCase(StripBoth(WordGet(1, line, sep)));
  Argument = UpperCase(StripBoth(WordGet(2, line, sep)));
  // A new password reaches neither the log nor the reply in the clear: the
  // reply is stored in the outbound and in the node's netmail base.
  const bool secret = command == "%PWD" && !Argument.empty();
  const std::string shown = secret ? std::string(kMaskedPassword) : Argument;
  WriteLog(3, '-', "  " + std::string(KindText()) + "FIX cmd [" + command + "] [" + shown + "]");
  AddLine("");
  AddLine("Command: " + command + (shown.empty() ? "" : " [" + shown + "]"));
  // Has to come before the chain below, whose last branch takes whatever is left as an area tag. A
  // FileFix request skips it, so there "%RESCAN" is looked up as a file area.
  if (Kind == fkArea && AreaOnlyCommand(command)) return;
  if (command == "%HELP") {
    // Only noted here; Finish appends the text once, after the results of all commands, however
    // often it was asked for.
    HelpFile = Kind == fkArea ? "areafixhelp.txt" : "filefixhelp.txt";
    Result("Help included at end of message");
  } else if (command == "%LIST") {
    ListAreas(lmAll);
  } else if (command == "%PWD") {
    ChangePassword();
  } else if (command == "%LINKED") {
    ListAreas(lmLinked);
  } else if (command == "%UNLINKED") {
    ListAreas(lmUnlinked);
  } else if (command[0] == '-') {
    UnlinkArea(command.substr(1));
  } else {
    // Any other command, "%" ones included, names an area.
    LinkArea(command[0] == '+' ? command.substr(1) : command);
  }
}

// True means the command was recognised and answered, even if it failed; RunCommand then stops.
bool TFixSession::AreaOnlyCommand(const std::string& command) {
  if (command == "%COMPRESS") {
    Compress();
  } else if (command == "%RESCAN") {
    RescanAll();
  } else if (command[0] == '=') {
    // RescanArea reads the base that FindArea has just looked up. With true, a bare "=TAG" counts
    // as R=250.
    if (!FindArea(command.substr(1)))
      Result(kUnknownArea);
    else
      Result(RescanArea(true) ? "Rescanned" : "Invalid rescan command");
  } else {
    return false;
  }
  return true;
}

void TFixSession::Compress() {
  if (Argument.empty()) {
    Node.ArcType = "";
    if (!SaveNode()) return;
    WriteLog(2, '+', "  Archive set to PKT");
    Result("No archive type set; Sending raw packets");
    return;
  }
  TArchiveRec arc;
  if (!FindArchiver(Argument, arc)) {
    WriteLog(2, '!', "Bad archive type " + Argument);
    Result("Archive type not found");
    return;
  }
  // The name is stored only after FindArchiver knows it; RunCommand has already put it in upper
  // case.
  Node.ArcType = Argument;
  if (!SaveNode()) return;
  WriteLog(2, '+', "  Archive set to " + Argument);
  Result("Archive type is now " + Argument);
}

void TFixSession::ChangePassword() {
  if (Argument.empty()) {
    Result("No password specified");
    return;
  }
  // Without a password the node's requests prove nothing about who sent
  // them; a stranger must not lock the node out by giving it one.
  if (Node.FixPassword.Empty()) {
    WriteLog(2, '!', "  Password not changed: the node has none");
    Result("Password not changed; your node has no password to change");
    return;
  }
  // A 24-character argument keeps its first 20. It is stored in upper case, which does no harm
  // because Accepted compares without regard to case. AreaFix and FileFix share this one password.
  Node.FixPassword = Argument.substr(0, kMaxFixPassword);
  if (!SaveNode()) return;
  WriteLog(2, '+', "  Password changed");
  Result("Password changed");
}

// On failure the reply already says so, so callers just return and must not add a second result.
bool TFixSession::SaveNode() {
  if (UpdateNode(Node)) return true;
  WriteLog(1, '!', "  Cannot update node " + AddrToStr(Node.Address) + " in " + EchoNodesFileName());
  Result(kNotSaved);
  return false;
}

void TFixSession::LinkArea(const std::string& tag) {
  if (!FindArea(tag)) {
    WriteLog(2, '!', "Unknown area " + tag);
    Result(kUnknownArea);
    return;
  }
  // The link is stored under the node's index, not its address.
  bool linked = Kind == fkArea ? AddLink(Base, Node.Index) : AddLink(FileBase, Node.Index);
  if (!linked) {
    WriteLog(1, '!', "  Cannot write " + (Kind == fkArea ? LinkFileName(Base) : LinkFileName(FileBase)));
    Result(kNotSaved);
    return;
  }
  WriteLog(2, '+', "Link " + (Kind == fkArea ? Base.EchoTag.Str() : FileBase.EchoTag.Str()));
  // Only after AddLink, since a rescan is refused to a node that is not linked. With false, "+TAG"
  // alone sends no old messages and "+TAG R=50" sends 50; the link stands whatever this returns.
  if (Kind == fkArea) RescanArea(false);
  Result("Echo will now be exported");
}

// Unlike in LinkArea, an unknown tag is told to the node but not logged.
void TFixSession::UnlinkArea(const std::string& tag) {
  if (!FindArea(tag)) {
    Result(kUnknownArea);
    return;
  }
  bool removed = Kind == fkArea ? RemoveLink(Base, Node.Index) : RemoveLink(FileBase, Node.Index);
  if (!removed) {
    WriteLog(1, '!', "  Cannot write " + (Kind == fkArea ? LinkFileName(Base) : LinkFileName(FileBase)));
    Result(kNotSaved);
    return;
  }
  Result("Echo will NOT be exported");
}

TResult TFixSession::Finish() {
  // The rescan packet ends here; it waits with the import's link packets
  // for the bundling. One that failed is gone (logged as it failed), and
  // the node hears of it.
  TEchoMailLinkRec& link = Links[0];
  // Read before CloseLinkPacket ends the packet; the name is needed below if the reply fails.
  std::string rescanned = link.PktFile ? link.PktFile->FileName() : "";
  // WriteFailed is tested too, so that the node also hears of a packet that failed and is no
  // longer open.
  if (link.PktFile || link.WriteFailed) {
    if (!CloseLinkPacket(link)) {
      // An empty name tells the last step that there is no packet to take back.
      rescanned.clear();
      AddLine("");
      AddLine("The rescanned messages could not be written; please ask again later.");
    }
  }
  if (!HelpFile.empty()) {
    TTextReader help;
    if (help.Open(DataFileName(HelpFile), kShareReadOnly)) {
      AddLine("");
      std::string line;
      while (help.ReadLine(&line)) AddLine(line);
      help.Close();
    }
  }
  // Nothing can be added to the reply after this. A failed delete below is only logged; the caller
  // gets the result of the reply.
  TResult sent = WriteDirectNetmail(Node, Reply, false);
  if (!sent && !rescanned.empty() && CurrentEnv()->DeleteFile(rescanned) != kIoOk)
    WriteLog(1, '!', "  Cannot delete " + rescanned + "; its rescanned messages go out all the same");
  return sent;
}

}  // namespace kelvo
