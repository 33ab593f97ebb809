// Benchmark of the message base processes on one big echomail base: how
// long LinkMessages takes to link it (and a second run that finds nothing
// new), PurgeMessageBases to purge half of it by age and by count, and
// PackMessageBases to rebuild it without the purged half.
// Usage: bench_msg_base_processes [MESSAGES] [DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "common/dates.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "msgbase/jam_base.h"
#include "runner/globals.h"
#include "app/processes.h"

using namespace kelvo;

namespace {

double Seconds(const std::function<void()>& run) {
  auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The id follows from the message number alone, so MakeBase can write a REPLY to any message
// without keeping a table of ids. Message 120, for example, has "2:5020/21 10000120": 120 % 50 is
// 20, plus 1.
std::string MsgId(int i) { return "2:5020/" + std::to_string(1 + i % 50) + " " + std::to_string(10000000 + i); }

// count messages; most answer an earlier one (often the same few, so that
// long reply chains form), the older half written a year ago.
bool MakeBase(const std::string& path, int count) {
  TJamBase jam;
  jam.SetBasePath(path);
  jam.SetSpillFile(TempPath + "msgbuf.tmp");
  if (!jam.CreateBase() || !jam.OpenBase() || !jam.LockHeader()) return false;
  // The fixed seed gives the same reply links on every run with the same count, so that times of
  // different runs can be compared.
  std::mt19937 rng(42);
  TDateTimeRec now = GetNow();
  int32_t y = 0, m = 0, d = 0;
  // Going through the Julian day number gives a real calendar date even when today is 29 February;
  // the time of day stays that of now.
  JulianToDate(TodayJulian() - 365, &y, &m, &d);
  TDateTimeRec old = now;
  old.Year = static_cast<uint16_t>(y);
  old.Month = static_cast<uint16_t>(m);
  old.Day = static_cast<uint16_t>(d);
  const std::string line(64, 'x');
  for (int i = 0; i < count; ++i) {
    jam.BeginNewMsg();
    jam.SetMailKind(1);
    jam.SetFromName("Sender " + std::to_string(i % 97));
    jam.SetToName("All");
    jam.SetSubject("Subject " + std::to_string(i));
    jam.SetWritten(i < count / 2 ? old : now);
    jam.SetOrigAddr({2, 5020, 1, 0});
    jam.PutKludge("\x01MSGID: " + MsgId(i));
    // Message 0 has nothing to answer, and the test of i also keeps rng() % i below from dividing
    // by zero. About seven in ten of the others become replies, a quarter of them to one of the
    // numbers 0 to 19.
    if (i > 0 && rng() % 10 < 7) {
      int parent = rng() % 4 == 0 ? static_cast<int>(rng() % 20) : static_cast<int>(rng() % i);
      jam.PutKludge("\x01REPLY: " + MsgId(parent));
    }
    for (int l = 0; l < 8; ++l) jam.PutLine(line);
    jam.PutKludge("\x01SEEN-BY: 5020/1 2 3 4 5 6 7 8 9 10");
    jam.PutKludge("\x01PATH: 5020/1");
    if (jam.SaveNewMsg(-1) != 0) return false;
  }
  // The result of the unlock is kept so that the base can be closed before it is returned.
  const bool ok = jam.UnlockHeader().ok();
  jam.CloseBase();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  std::filesystem::path dir = argc > 2 ? std::filesystem::path(argv[2])
                                       : std::filesystem::temp_directory_path() /
                                             "kelvo-bench-msg-processes";
  // The directory is deleted with all it holds, here and again at the end, so a DIR argument must
  // not name one with files to keep.
  std::filesystem::remove_all(dir);
  for (const char* sub : {"data", "msgbase", "temputil"}) {
    std::filesystem::create_directories(dir / sub);
  }
  // The paths below are made by plain joining, so the slash at the end is needed.
  const std::string root = dir.string() + "/";
  Config = TSystemConfigRec{};
  Config.DataPath = root + "data/";
  Config.MsgsPath = root + "msgbase/";
  // This has to be set before MakeBase runs, which puts its spill file there.
  TempPath = root + "temputil/";

  TMsgBaseRec base;
  // Fields not assigned below stay zero, so the clearing must come before the assignments.
  std::memset(&base, 0, sizeof base);
  base.Name = "Big echo";
  base.FileName = "big";
  base.Path = Config.MsgsPath.Str();
  base.NetType = ntEchoMail;
  base.EchoTag = "BIG";
  base.MaxMsgsAge = 30;
  // The field has 16 bits, hence the cap: 200000 messages give 50000, while 400000 would give
  // 100000 and get 65535. The limit is below the newer half of the base, so the purge by count
  // still has work after the one by age.
  base.MaxMsgs = static_cast<uint16_t>(count / 4 > 65535 ? 65535 : count / 4);
  if (!AppendMsgBase(base)) return 1;

  std::printf("making a base of %d messages ...\n", count);
  double make = Seconds([&] {
    if (!MakeBase(MsgBasePath(base), count)) std::exit(1);
  });
  std::printf("made in %.3f s\n", make);

  // The order matters: the second link needs a base that is already linked, and the pack needs one
  // that is already purged.
  double link = Seconds(LinkMessages);
  double relink = Seconds(LinkMessages);
  double purge = Seconds(PurgeMessageBases);
  double pack = Seconds(PackMessageBases);

  TJamBase jam;
  jam.SetBasePath(MsgBasePath(base));
  // A base that does not open counts as -1, which ends the program with 1, as an empty one does.
  int64_t left = jam.OpenBase() ? jam.HighMsgNumber() : -1;
  jam.CloseBase();
  std::printf("LinkMessages        %8.3f s (%d messages)\n", link, count);
  std::printf("LinkMessages again  %8.3f s\n", relink);
  std::printf("PurgeMessageBases   %8.3f s\n", purge);
  std::printf("PackMessageBases    %8.3f s (%lld messages left)\n", pack,
              static_cast<long long>(left));
  std::filesystem::remove_all(dir);
  return left > 0 ? 0 : 1;
}
