// The sample tree's work for the message base processes: messages in the
// echo areas, some of them too old to keep and one thread to link; users'
// places in an area and its export mark, for the pack to renumber; two
// text files to post; an echo list with new areas; and a JAM base on disk
// that no record names yet. It runs after the bases and users are written.
#include <string>
#include <vector>

#include "commands.h"
#include "common/dates.h"
#include "common/paths.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "init_data.h"
#include "init_steps.h"
#include "msgbase/export_mark.h"
#include "msgbase/jam_base.h"

namespace kelvo::data_tool {

namespace {

struct SampleMsg {
  const char* From;
  const char* Subject;
  int DaysAgo;
  const char* MsgId;  // empty: none
  const char* Reply;  // empty: none
  const char* Text;
};

// In FIDOTEST, which keeps 90 days: two messages from last year go by age,
// one the sysop deleted by hand goes at the pack, and a thread of three is
// linked.
const SampleMsg kFidoTest[] = {
    {"Bruno Keller", "Old news", 200, "2:5020/1 5f000001", "", "This is long past."},
    {"Chen Wei", "Older still", 150, "2:5020/1 5f000002", "", "So is this."},
    {"Anna Lindqvist", "Test, please ignore", 12, "2:5020/999 5f000003", "", "Testing."},
    {"Bruno Keller", "Meeting on Friday?", 5, "2:5020/1 5f000004", "",
     "Who comes to the meeting on Friday?"},
    {"Chen Wei", "Re: Meeting on Friday?", 4, "2:5020/2 5f000005", "2:5020/1 5f000004",
     "I do."},
    {"Anna Lindqvist", "Re: Meeting on Friday?", 3, "2:5020/999 5f000006", "2:5020/1 5f000004",
     "Count me in."},
};

TDateTimeRec DaysBefore(int days) {
  TDateTimeRec dt = GetNow();
  int32_t y = 0, m = 0, d = 0;
  JulianToDate(TodayJulian() - days, &y, &m, &d);
  dt.Year = static_cast<uint16_t>(y);
  dt.Month = static_cast<uint16_t>(m);
  dt.Day = static_cast<uint16_t>(d);
  return dt;
}

bool FindBase(const std::string& file, TMsgBaseRec* found) {
  return FindFirstRecord<TMsgBaseRec>(
             MsgBasesFileName(), [&](const TMsgBaseRec& r) { return r.FileName == file; },
             found) >= 0;
}

bool OpenNew(TJamBase& jam, const std::string& path, const std::string& scratch) {
  jam.SetBasePath(path);
  jam.SetSpillFile(scratch + "msgbuf.tmp");
  return jam.CreateBase() && jam.OpenBase();
}

bool FillFidoTest(const InitContext& ctx, const TMsgBaseRec& base) {
  TJamBase jam;
  if (!OpenNew(jam, MsgBasePath(base), ctx.Root)) return false;
  for (const SampleMsg& s : kFidoTest) {
    jam.BeginNewMsg();
    jam.SetMailKind(1);
    jam.SetFromName(s.From);
    jam.SetToName("All");
    jam.SetSubject(s.Subject);
    jam.SetWritten(DaysBefore(s.DaysAgo));
    jam.SetOrigAddr({2, 5020, 1, 0});
    if (*s.MsgId) jam.PutKludge(std::string("\x01MSGID: ") + s.MsgId);
    if (*s.Reply) jam.PutKludge(std::string("\x01REPLY: ") + s.Reply);
    jam.PutKludge("\x01PID: Sample 1.0");
    jam.PutLine(s.Text);
    jam.PutLine("");
    jam.PutLine("--- Sample 1.0");
    jam.PutLine(" * Origin: The hub (2:5020/1)");
    jam.PutKludge("\x01SEEN-BY: 5020/1 2 999");
    jam.PutKludge("\x01PATH: 5020/1");
    if (jam.SaveNewMsg(-1) != 0) return false;
  }
  // Deleted by the sysop; the users and the export have seen up to it.
  bool ok = jam.SeekExactNumber(3) && jam.LoadCurrentHeader() && jam.DeleteCurrent();
  ok = ok && jam.StoreLastRead(2, "Anna Lindqvist", 3) && jam.StoreLastRead(3, "Bruno Keller", 6) &&
       jam.StoreLastRead(4, "Chen Wei", 4);
  jam.CloseBase();
  return ok && WriteExportMark(ExportMarkName(base), 4) == 0;
}

// A base another program made in the message base directory.
bool FoundBase(const InitContext& ctx) {
  TJamBase jam;
  if (!OpenNew(jam, ctx.Config.MsgsPath.Str() + "found", ctx.Root)) return false;
  jam.BeginNewMsg();
  jam.SetFromName("Sysop");
  jam.SetToName("All");
  jam.SetSubject("Welcome to the found base");
  jam.PutLine("This base was here before any record named it.");
  bool ok = jam.SaveNewMsg(-1) == 0;
  jam.CloseBase();
  return ok;
}

}  // namespace

bool InitMsgProcesses(InitContext& ctx) {
  UseTreeConfig(ctx);
  TMsgBaseRec fidotest, local;
  if (!FindBase("fidotest", &fidotest) || !FindBase("local", &local)) {
    Err("kelvo-data init: the sample message bases are missing\n");
    return false;
  }
  const std::string posts = ctx.Root + "posts/";
  const std::string na = ctx.Root + "fidonet.na";
  bool ok = FillFidoTest(ctx, fidotest) && FoundBase(ctx) && MakePath(posts) &&
            WriteNewFile(posts + "welcome.txt",
                         "Welcome to the Kelvo sample BBS!\r\n\r\n"
                         "Please read the rules in the local area before you post.\r\n") &&
            WriteNewFile(posts + "weekly.txt",
                         "This week on the board:\r\n"
                         " - the FidoNet test echo was cleaned up\r\n"
                         " - new areas came in from the echo list\r\n") &&
            WriteNewFile(na,
                         "; FidoNet echo list (sample)\r\n"
                         "FIDOTEST        FidoNet test echo\r\n"
                         "LINUX\tLinux talk\r\n"
                         "\r\n"
                         "RETRO.COMPUTING Old machines, new tricks\r\n"
                         "  BBS/NEWS      News for sysops  \r\n");
  if (!ok) {
    Err("kelvo-data init: cannot write the message base samples\n");
    return false;
  }
  return AppendIni(ctx,
                   "\r\n[Import_FIDONET.NA]\r\n"
                   "filename=" + na + "\r\n"
                   "max_msgs=500\r\n"
                   "max_msgs_age=90\r\n"
                   "netaddress=2:5020/999\r\n"
                   "\r\n[PostTextFiles]\r\n"
                   "totalfiles=2\r\n"
                   "file1_name=" + posts + "welcome.txt\r\n"
                   "file1_baseidx=" + std::to_string(local.Index) + "\r\n"
                   "file1_from=Sysop\r\n"
                   "file1_to=All\r\n"
                   "file1_subj=Welcome\r\n"
                   "file2_name=" + posts + "weekly.txt\r\n"
                   "file2_baseidx=" + std::to_string(local.Index) + "\r\n"
                   "file2_from=Sysop\r\n"
                   "file2_to=All\r\n"
                   "file2_subj=This week\r\n"
                   "file2_delfile=1\r\n"
                   "\r\n[Import_MessageBase]\r\n"
                   "search_subdir=false\r\n");
}

}  // namespace kelvo::data_tool
