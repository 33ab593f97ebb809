// Benchmark of TJamBase: how fast a base that stays open takes new messages
// (as the echomail import stores them) and gives them back (as the export
// and pack read them). Usage: bench_jam_base [MESSAGES] [DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msgbase/jam_base.h"

using namespace kelvo;

// Times two phases over one JAM base that stays open throughout: storing count generated messages,
// then walking the base from number 1 and reading each message's text line by line. A message is
// built between BeginNewMsg and SaveNewMsg; the read loop calls LoadCurrentMsg, then BeginTextRead
// and NextTextLine until TextDone, before SeekNextMsg moves on. The clock is read before, between
// and after the phases, so creating and closing the base are not counted. The exit status is 0
// when as many messages came back as were asked for.
int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::filesystem::path dir =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / "kelvo-bench-jam";
  // The directory is wiped here and again at the end, also one given as DIR, so it must hold
  // nothing worth keeping.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string base = (dir / "area").string();

  TJamBase jam;
  jam.SetBasePath(base);
  jam.SetSpillFile((dir / "msgbuf.tmp").string());
  if (!jam.CreateBase() || !jam.OpenBase()) {
    std::fprintf(stderr, "cannot create %s\n", base.c_str());
    return 1;
  }
  std::string body_line(64, 'x');
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    jam.BeginNewMsg();
    jam.SetMailKind(1);
    // The names repeat after 97 messages: 0 and 97 are both from Sender 0.
    jam.SetFromName("Sender " + std::to_string(i % 97));
    jam.SetToName("All");
    jam.SetSubject("Subject " + std::to_string(i));
    jam.SetOrigAddr({2, 500, 1, 0});
    // Starting at 10000000 gives each message a MSGID of its own with a serial of constant length,
    // eight digits.
    jam.PutKludge("\x01MSGID: 2:500/1 " + std::to_string(10000000 + i));
    jam.PutKludge("\x01PID: Bench 1");
    for (int l = 0; l < 12; ++l) jam.PutLine(body_line);
    jam.PutKludge("\x01SEEN-BY: 500/1 2 3 4 5 6 7 8 9 10");
    jam.PutKludge("\x01PATH: 500/1");
    if (jam.SaveNewMsg(-1) != 0) {
      std::fprintf(stderr, "save %d failed: %d\n", i, jam.LastError);
      return 1;
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  int64_t read = 0, lines = 0;
  jam.SeekFromNumber(1);
  while (jam.HasCurrentMsg()) {
    jam.LoadCurrentMsg();
    jam.BeginTextRead();
    while (!jam.TextDone()) {
      jam.NextTextLine();
      ++lines;
    }
    ++read;
    jam.SeekNextMsg();
  }
  auto t2 = std::chrono::steady_clock::now();
  jam.CloseBase();
  double save_s = std::chrono::duration<double>(t1 - t0).count();
  double read_s = std::chrono::duration<double>(t2 - t1).count();
  std::printf("saved %d messages in %.3f s (%.0f msgs/s)\n", count, save_s, count / save_s);
  std::printf("read %lld messages, %lld lines in %.3f s (%.0f msgs/s)\n",
              static_cast<long long>(read), static_cast<long long>(lines), read_s,
              read / read_s);
  std::filesystem::remove_all(dir);
  return read == count ? 0 : 1;
}
