// kelvo-data dump of a JAM message base: the header info, then each message
// with its number, attributes by name, names, subject, addresses, dates,
// reply links, kludge lines and text. Messages the seeks pass over
// (deleted, or with an index entry that leads nowhere) are listed by number.
#include <cstdio>
#include <string>

#include "common/paths.h"
#include "common/strings.h"
#include "dump_jam.h"
#include "commands.h"
#include "msgbase/jam_base.h"

namespace kelvo::data_tool {
namespace {

// One attribute bit and the word it is printed as.
struct AttrName {
  uint32_t bit;
  const char* name;
};

// The table's order is the order of the words in the output. A bit left out of it still shows, as
// part of the hex rest that AttrText adds.
const AttrName kAttrNames[] = {
    {kJamLocal, "Local"},         {kJamInTransit, "InTransit"}, {kJamPrivate, "Private"},
    {kJamRead, "Read"},           {kJamSent, "Sent"},           {kJamKillSent, "KillSent"},
    {kJamArchiveSent, "ArchiveSent"}, {kJamHold, "Hold"},       {kJamCrash, "Crash"},
    {kJamImmediate, "Immediate"}, {kJamDirect, "Direct"},       {kJamGate, "Gate"},
    {kJamFileRequest, "FileRequest"}, {kJamFileAttach, "FileAttach"},
    {kJamTruncFile, "TruncFile"}, {kJamKillFile, "KillFile"},   {kJamReceiptReq, "ReceiptReq"},
    {kJamConfirmReq, "ConfirmReq"}, {kJamOrphan, "Orphan"},     {kJamEncrypt, "Encrypt"},
    {kJamCompress, "Compress"},   {kJamEscaped, "Escaped"},     {kJamFPU, "FPU"},
    {kJamTypeLocal, "TypeLocal"}, {kJamTypeEcho, "TypeEcho"},   {kJamTypeNet, "TypeNet"},
    {kJamNoDisp, "NoDisp"},       {kJamLocked, "Locked"},       {kJamDeleted, "Deleted"},
};

// Collects in known the bits that have a name, so that whatever remains of attr can be shown after
// the words.
std::string AttrText(uint32_t attr) {
  std::string text;
  uint32_t known = 0;
  for (const AttrName& a : kAttrNames) {
    known |= a.bit;
    if (attr & a.bit) text += (text.empty() ? "" : " ") + std::string(a.name);
  }
  // The unnamed bits are printed together as one number, alone or after a space; only an attr of 0
  // gives "none".
  if (attr & ~known) text += (text.empty() ? "0x" : " 0x") + IntToHex(attr & ~known, 8);
  return text.empty() ? "none" : text;
}

// Zero is shown as a plain 0 and not as the first day of 1970, so an unset date can be told from a
// real one.
std::string UnixText(uint32_t t) {
  if (t == 0) return "0";
  TDateTimeRec d = UnixToDateTime(t);
  char buf[48];  // room for six fields of five digits each
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.Year, d.Month, d.Day,
                d.Hour, d.Min, d.Sec);
  return buf;
}

// Control characters made visible: byte 01 as "^A", the others as "^" + letter.
std::string Visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 32) {
      out += '^';
      // Adding 64 turns byte 1 into "A" and 27 into "[", so a control byte in a message cannot act
      // on the terminal or break the line.
      out += static_cast<char>(c + 64);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Needs a message that LoadCurrentMsg has just loaded: the header, names, kludges and text are all
// taken from the current state of jam.
void DumpMessage(TJamBase& jam) {
  const TJamMsgHeader& h = jam.MsgHeader();
  Out("#" + IntToStr(jam.CurrentNumber()) + "  number " + IntToStr(h.MsgNum) + "  [" +
      AttrText(h.Attribute) + "]\n");
  Out("  From:      " + jam.GetFromName() + "\n");
  Out("  To:        " + jam.GetToName() + "\n");
  Out("  Subject:   " + jam.GetSubject() + "\n");
  Out("  Orig:      " + AddrToStr(jam.GetOrigAddr()) + "   Dest: " +
      AddrToStr(jam.GetDestAddr()) + "\n");
  Out("  Written:   " + UnixText(h.DateWritten) + "   Received: " + UnixText(h.DateReceived) +
      "   Processed: " + UnixText(h.DateProcessed) + "\n");
  Out("  Replies:   to " + IntToStr(h.ReplyTo) + ", first " + IntToStr(h.Reply1st) +
      ", next " + IntToStr(h.ReplyNext) + "\n");
  Out("  CRCs:      MSGID " + IntToHex(h.MsgIdCrc, 8) + ", REPLY " + IntToHex(h.ReplyCrc, 8) +
      "   times read " + IntToStr(h.TimesRead) + "\n");
  Out("  Text:      offset " + IntToStr(h.TxtOffset) + ", length " + IntToStr(h.TxtLen) +
      "; subfields " + IntToStr(h.SubfieldLen) + " bytes\n");
  const std::string& kludges = jam.KludgeLines();
  size_t start = 0;
  while (start < kludges.size()) {
    size_t end = kludges.find('\r', start);
    // A last kludge line without a closing carriage return runs to the end of the string; start
    // then passes the size and the loop ends.
    if (end == std::string::npos) end = kludges.size();
    Out("  kludge | " + Visible(kludges.substr(start, end - start)) + "\n");
    start = end + 1;
  }
  // The kludge lines come first when reading; the text lines follow.
  size_t skip = 0;
  // Each carriage return closes one kludge line, so "A\rB\r" gives 2, and the first two lines of
  // the text reading are passed over. Without this the kludges would be printed twice.
  for (char c : kludges) skip += c == '\r';
  jam.BeginTextRead();
  while (!jam.TextDone()) {
    std::string line = jam.NextTextLine();
    if (skip > 0) {
      --skip;
      continue;
    }
    Out("  text   | " + Visible(line) + "\n");
  }
}

}  // namespace

int DumpJamBase(const std::string& name) {
  TJamBase jam;
  // Any of the base's files may be named, so the extension is dropped to get the path they share.
  jam.SetBasePath(StripExt(name));
  if (!jam.OpenBase()) {
    Err("kelvo-data dump: cannot open the JAM base " + StripExt(name) + " (code " +
        IntToStr(jam.LastError) + ")\n");
    return 1;
  }
  const TJamHeaderInfo& info = jam.HeaderInfo();
  Out("JAM base " + StripExt(name) + "\n");
  Out("  Signature:    " + Visible(std::string(info.Signature, 3)) + "\n");
  Out("  Created:      " + UnixText(info.DateCreated) + "\n");
  Out("  Mod counter:  " + IntToStr(info.ModCounter) + "\n");
  Out("  Active msgs:  " + IntToStr(info.ActiveMsgs) + "\n");
  Out("  Password CRC: " + IntToHex(info.PasswordCrc, 8) + "\n");
  Out("  Base number:  " + IntToStr(info.BaseMsgNum) + "\n");
  Out("  High number:  " + IntToStr(jam.HighMsgNumber()) + "\n");
  // The next message number not yet accounted for. With messages 1 and 4 in a base that starts at
  // 1, it is 2 after the first; on reaching 4 the inner loop lists 2 and 3, and it becomes 5.
  int64_t expected = info.BaseMsgNum;
  for (jam.SeekFromNumber(info.BaseMsgNum); jam.HasCurrentMsg(); jam.SeekNextMsg()) {
    for (; expected < jam.CurrentNumber(); ++expected) {
      Out("\n#" + IntToStr(expected) + "  deleted or without a header\n");
    }
    // Moved on before the message is loaded, so that one with an unreadable header is reported
    // once and not again as deleted.
    expected = jam.CurrentNumber() + 1;
    Out("\n");
    if (!jam.LoadCurrentMsg()) {
      Out("#" + IntToStr(jam.CurrentNumber()) + "  header unreadable (code " +
          IntToStr(jam.LastError) + ")\n");
      continue;
    }
    DumpMessage(jam);
  }
  // Lists the numbers after the last message the seeks reached, or the whole range when they
  // reached none.
  for (; expected <= jam.HighMsgNumber(); ++expected) {
    Out("\n#" + IntToStr(expected) + "  deleted or without a header\n");
  }
  jam.CloseBase();
  // Gaps and unreadable headers are part of the listing and do not change the exit status; only a
  // base that cannot be opened gives 1.
  return 0;
}

}  // namespace kelvo::data_tool
