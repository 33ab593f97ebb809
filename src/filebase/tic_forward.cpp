#include "filebase/tic_forward.h"

#include <vector>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "filebase/tic_file.h"
#include "platform/env.h"
#include "platform/write_failures.h"
#include "runner/status.h"

namespace kelvo {
namespace {

// The time as FSC-0087 gives it: seconds since 1970 (UTC), then the same
// in words, e.g. "Path 2:5020/999 1797825600 Mon Dec 21 04:00:00 2026 UTC".
std::string PathLine(const TNetAddress& own) {
  int64_t now = CurrentEnv()->UnixNow();
  CivilTime t = CurrentEnv()->UtcTime(now);
  TDateTimeRec dt;
  dt.Year = static_cast<uint16_t>(t.year);
  dt.Month = static_cast<uint16_t>(t.month);
  dt.Day = static_cast<uint16_t>(t.day);
  dt.Hour = static_cast<uint16_t>(t.hour);
  dt.Min = static_cast<uint16_t>(t.minute);
  dt.Sec = static_cast<uint16_t>(t.second);
  return "Path " + AddrToStr(own) + " " + IntToStr(now) + " " +
         FormatDate(dt, "DDD NNN DD HH:II:SS YYYY") + " UTC";
}

void AddUnique(TPDKStringList& lines, const std::string& line) {
  if (lines.IndexOf(line) < 0) lines.Add(line);
}

// The node's filebox as the disk spells it (the record may spell it in
// another case), with its separator.
std::string FileBoxDir(const TEchoNodeRec& node) {
  return DirSlash(FindFileCaseless(DirSlash(node.FileBox.Str())));
}

bool TakesFiles(const TEchoNodeRec& node) {
  return node.Active != 0 && node.UseFileBox != 0 && !node.FileBox.Empty() &&
         DirExists(FileBoxDir(node));
}

// The received PW lines carry the password of the node the TIC came from:
// only one line, with the receiving node's password, may go out.
void SetPassword(TPDKStringList& lines, const std::string& password) {
  SetTicLine(lines, "Pw", password);
  bool first = true;
  for (int i = 0; i < lines.Count();) {
    if (TicKeyword(lines[i]) == "PW") {
      if (!first) {
        lines.Delete(i);
        continue;
      }
      first = false;
    }
    ++i;
  }
}

// "NAME.tic" for NAME.EXT, unless that name is taken in the box (a TIC not
// sent yet, or the data file itself): then a free name.
// The name is chosen before the file is copied in, so the file's own name
// counts as taken.
std::string TicNameInBox(const std::string& box, const std::string& file_name,
                         TFileBoxNames* boxes) {
  std::string stem = StripExt(file_name);
  std::string name = stem + ".tic";
  const bool taken = boxes ? boxes->Taken(box, name) : FileExist(FindFileCaseless(box + name));
  if (!SameText(name, file_name) && !taken) return name;
  for (int i = 0; i <= 99999; i++) {
    name = stem + (i > 0 ? std::to_string(i) : std::string()) + ".tic";
    if (!SameText(name, file_name) && !NameTaken(box + name)) return name;
  }
  return std::string();
}

// False (LastFileError holds the code) when the TIC was not written whole;
// what was written of it goes, so that no mailer sends half a TIC.
bool WriteTic(const std::string& name, const TPDKStringList& lines, int64_t tic_time) {
  std::string text;
  for (const std::string& line : lines.Items) text += line + "\r\n";
  TSharedFile f(name);
  if (!RewriteShared(f, 1, kShareExclusive)) return false;
  size_t wrote = 0;
  bool ok = BlockWriteShared(f, text.data(), text.size(), &wrote) && wrote == text.size();
  int code = ok ? kIoOk : LastFileError;
  const int close_rc = f.Close();
  if (ok && close_rc != kIoOk) code = close_rc;
  if (code != kIoOk) {
    // Half a TIC must not be sent; one that stays is written over next time.
    (void)CurrentEnv()->DeleteFile(name);
    LastFileError = code;
    return false;
  }
  // The received TIC's time orders the receiver's toss; a TIC without it
  // is still whole.
  if (tic_time > 0) (void)CurrentEnv()->SetFileTime(name, tic_time);
  LastFileError = kIoOk;
  return true;
}

}  // namespace

TNetAddress BaseOwnAddress(const TFileBaseRec& base) {
  int i = base.NetAddrIndex;
  if (i >= 1 && i <= kMaxAkas && !Config.NetAddress[i - 1].IsZero()) {
    return Config.NetAddress[i - 1];
  }
  return Config.NetAddress[0];
}

TForwardResult ForwardTicTo(const TNetAddress& sender, const std::string& file_name,
                            const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time,
                            TForwardProgress* progress, TFileBoxNames* boxes) {
  TForwardResult result;
  TNetAddress own = BaseOwnAddress(base);
  std::string own_text = AddrToStr(own);
  std::string sender_text = AddrToStr(sender);

  // The links and their nodes as they are: a list that cannot be read is
  // never taken for one without the node.
  std::vector<int32_t> links;
  if (!ReadLinkList(LinkFileName(base), &links)) {
    WriteLog(1, '!', "    Cannot read " + LinkFileName(base) + " (error " +
                         IntToStr(LastFileError) + "); forwarding waits");
    result.Complete = false;
    return result;
  }
  struct TTarget {
    TEchoNodeRec Node;
    std::string Addr;
  };
  std::vector<TTarget> targets;
  for (int32_t index : links) {
    TTarget t;
    const TFound found = LookupNodeByIndex(index, t.Node);
    if (found == TFound::kFailed) {
      WriteLog(1, '!', "    Cannot read " + EchoNodesFileName() + " (error " +
                           IntToStr(LastFileError) + "); forwarding waits");
      result.Complete = false;
      return result;
    }
    if (found == TFound::kNone) continue;
    t.Addr = AddrToStr(t.Node.Address);
    if (t.Addr != sender_text) targets.push_back(t);
  }

  lines.Add(PathLine(own));
  AddUnique(lines, "Seenby " + own_text);
  // Every receiver is named in the TIC that each of them gets.
  for (const TTarget& t : targets) {
    if (TakesFiles(t.Node)) AddUnique(lines, "Seenby " + t.Addr);
  }

  // The base keeps the file under the name in any case (a TIC may name a
  // file it replaces otherwise), in its directory as the disk spells it.
  const std::string source = FindFileCaseless(FileBaseDir(base) + file_name);
  for (const TTarget& t : targets) {
    const TEchoNodeRec& node = t.Node;
    const std::string& addr = t.Addr;
    if (!TakesFiles(node)) {
      WriteLog(2, '-', "    Skip toss to " + addr + " (inactive/no filebox)");
      continue;
    }
    if (progress && progress->Done(node.Index)) continue;
    const std::string box = FileBoxDir(node);
    WriteLog(1, '+', "    Export to " + addr + " " + node.FileBox.Str());
    SetPassword(lines, node.TicPassword.Str());
    SetTicLine(lines, "To", addr);
    SetTicLine(lines, "From", own_text);
    std::string tic_name = progress ? progress->Started(node.Index) : std::string();
    if (tic_name.empty()) tic_name = TicNameInBox(box, file_name, boxes);
    if (progress && !progress->Start(node.Index, tic_name)) {
      result.Complete = false;
      return result;
    }
    // A full disk fails every node alike: they wait for space (true: stop
    // here). A filebox that refuses the file or its TIC for a reason of its
    // own (it may not be written, say) is passed over for now, and the
    // others are still sent the file; the whole of it waits for a later run
    // all the same, which sends it to the nodes that lack it. Such a refusal
    // is counted for the run, so that it does not end "done".
    auto refused = [&](const std::string& what) {
      const int code = LastFileError;
      WriteLog(1, '!', "    " + what + " (error " + IntToStr(code) + "); it waits for a later run");
      result.Complete = false;
      if (code == kIoDiskWrite) return true;
      CountWriteFailure();
      return false;
    };
    if (!CopyFile(source, box + file_name, true)) {
      if (refused("Unable to copy to filebox for " + addr)) return result;
      continue;
    }
    if (boxes) boxes->Added(box, file_name);
    if (!WriteTic(box + tic_name, lines, tic_time)) {
      if (refused("Unable to write " + box + tic_name)) return result;
      continue;
    }
    if (boxes) boxes->Added(box, tic_name);
    ++result.Written;
    if (progress && !progress->Finish(node.Index)) {
      result.Complete = false;
      return result;
    }
  }
  return result;
}

uint32_t ForwardTic(const TNetAddress& sender, const std::string& file_name,
                    const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time,
                    TFileBoxNames* boxes) {
  return ForwardTicTo(sender, file_name, base, lines, tic_time, nullptr, boxes).Written;
}

}  // namespace kelvo
