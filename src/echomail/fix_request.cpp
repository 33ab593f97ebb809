/*
 * Serves a netmail to AREAFIX or FILEFIX from recognition to reply. ProcessFixRequest picks the
 * kind by the addressee, finds the node by the message's origin and opens a TFixSession. Accepted
 * then decides whether the lines run as commands or are refused, and both ways end in Finish,
 * which writes the reply.
 */
#include "echomail/fix_request.h"

#include "common/strings.h"
#include "data/echo_node.h"
#include "echomail/fix_session.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// The blank test comes first, so line[0] is read only from a line that has characters.
bool IsSkipped(const std::string& line) {
  return StripBoth(line).empty() || line[0] == '\x01' || line.rfind("SEEN-BY", 0) == 0;
}

// True when the request may change things. Otherwise *why tells what was
// wrong besides (or instead of) the password; the request's password is
// never logged.
bool Accepted(const TPKTReader& request, const TEchoNodeRec& node, const TFixRequestSource& source,
              const std::string& kind, std::string* why) {
  if (source.Unsecure) {
    *why = "  " + kind + "FIX request came through the unsecure inbound";
    return false;
  }
  if (source.PacketSender != request.MsgOrig) {
    *why = "  " + kind + "FIX request from " + AddrToStr(request.MsgOrig) + " came in a packet from " +
           AddrToStr(source.PacketSender);
    return false;
  }
  // A wrong password leaves *why empty, so the caller logs only its own "Invalid password".
  return UpperCase(StripBoth(request.Subject)) == UpperCase(node.FixPassword.Str());
}

}  // namespace

bool ProcessFixRequest(const TPKTReader& request, int32_t& net_count, int32_t& echo_count,
                       const TFixRequestSource& source, TResult* reply) {
  const std::string to = UpperCase(request.ToName);
  TFixKind kind;
  if (to == "AREAFIX")
    kind = fkArea;
  else if (to == "FILEFIX")
    kind = fkFile;
  else
    return false;
  const std::string kind_text = kind == fkArea ? "AREA" : "FILE";
  const std::string from = AddrToStr(request.MsgOrig);

  TEchoNodeRec node;
  if (!FindNodeByAddress(from, node)) {
    WriteLog(1, '!', "  " + kind_text + "FIX received from unknown address " + from);
    // Handled, but without a session: nothing is answered and *reply is left untouched.
    return true;
  }
  WriteLog(2, '+', "  " + kind_text + "FIX received from " + from);

  TFixSession session(kind, node, request, net_count, echo_count);
  // Must precede the first AddLine, since it clears the reply's lines.
  session.BuildFixReply();
  session.AddLine("Your " + kind_text + "FIX request has been processed");
  std::string why;
  if (!Accepted(request, node, source, kind_text, &why)) {
    if (!why.empty()) WriteLog(2, '!', why);
    session.AddLine("");
    session.AddLine("Invalid password");
    WriteLog(2, '!', "  Invalid password");
  } else {
    for (const std::string& line : request.Lines) {
      if (IsSkipped(line)) continue;
      // A tear line ends the commands, so a signature or origin line below it is not taken for an
      // area tag; "-TAG" has one hyphen and still runs.
      if (line.rfind("---", 0) == 0) break;
      session.RunCommand(line);
    }
  }
  TResult sent = session.Finish();
  if (!sent)
    WriteLog(1, '!', "  " + sent.Text() + "; the " + kind_text + "FIX reply to " + from + " is not sent");
  if (reply) *reply = std::move(sent);
  return true;
}

}  // namespace kelvo
