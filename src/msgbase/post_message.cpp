#include "msgbase/post_message.h"

#include "common/dates.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "msgbase/open_base.h"
#include "msgbase/scan_flags.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// The MSGID serial: the DOS time of posting, moved past the last serial
// this program gave when several posts fall into one two-second step.
// Serials must differ: a tosser that meets a second message of an area with
// the same MSGID drops it as a duplicate.
uint32_t NextMsgIdSerial() {
  static uint32_t last = 0;
  uint32_t now = CurrentPackedTime();
  last = now > last ? now : last + 1;
  return last;
}

}  // namespace

TNetAddress BaseAddress(const TMsgBaseRec& base) {
  if (base.NetAddrIndex < 1 || base.NetAddrIndex > kMaxAkas) return TNetAddress{};
  return Config.NetAddress[base.NetAddrIndex - 1];
}

bool PostMessage(const TMsgBaseRec& base, std::string_view from, std::string_view to,
                 std::string_view subject, const TNetAddress& dest,
                 const std::vector<std::string>& lines, const TBeforeSave& before_save) {
  std::unique_ptr<TJamBase> jam = OpenOrCreateBase(base);
  if (!jam) return false;
  const bool networked = base.NetType != ntLocal;
  const std::string own = AddrToStr(BaseAddress(base));

  jam->BeginNewMsg();
  jam->SetLocalFlag(true);
  if (networked) {
    if (base.NetType == ntNetMail) {
      jam->SetMailKind(2);
      jam->SetCrashFlag(Config.NetCrash != 0);
      jam->SetHoldFlag(Config.NetHold != 0);
      jam->SetKillSentFlag(Config.NetKillSent != 0);
      jam->SetDestAddr(dest);
    } else {
      jam->SetMailKind(1);
    }
    jam->SetOrigAddr(BaseAddress(base));
  } else {
    jam->SetMailKind(0);
  }
  jam->SetPrivateFlag((base.Flags & mbfPrivate) != 0);
  const TDateTimeRec now = GetNow();
  jam->SetWritten(now);
  jam->SetFromName(from);
  jam->SetToName(to);
  jam->SetSubject(subject);
  const bool own_msgid = networked && base.NetLinkId == 0;
  if (own_msgid) {
    jam->PutKludge("\x01MSGID: " + own + " " + IntToHex(NextMsgIdSerial(), 8));
  }
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '\x01') {
      // A message has one MSGID: the one that names this system, when it
      // made one (a MSGID line of a posted text names wherever that text
      // came from, and a second one makes JAM readers refuse the area).
      if (own_msgid && line.compare(1, 5, "MSGID") == 0) continue;
      jam->PutKludge(line);
    } else {
      jam->PutLine(line);
    }
  }
  if (networked) {
    jam->PutLine(std::string("\r") + kTearLine);
    jam->PutLine(" * Origin: " + base.Origin.Str() + " (" + own + ")");
  }
  // One lock from the number noted to the header info written.
  if (before_save) {
    if (!jam->LockHeader()) return false;
    const int64_t number = jam->NextMsgNumber();
    if (!before_save(static_cast<uint32_t>(number), DateTimeToUnix(now))) {
      (void)jam->UnlockHeader();  // nothing was saved under this lock
      return false;
    }
  }
  int rc = jam->SaveNewMsg(-1);
  if (before_save) {
    const TResult unlocked = jam->UnlockHeader();
    if (rc == 0) rc = unlocked.Code();
  }
  jam->CloseBase();
  if (rc != 0) return false;

  // The flag goes up once the message is in the base, so that a scan it
  // starts finds the message and a failed save raises nothing.
  std::string flag = ScanFlagName(base);
  if (!flag.empty() && !RaiseScanFlag(flag)) {
    WriteLog(2, '!', "   Cannot create scan flag " + ScanFlagPath(flag));
  }
  return true;
}

}  // namespace kelvo
