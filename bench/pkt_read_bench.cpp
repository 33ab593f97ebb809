// Reads a packet of many echomail messages with TPKTReader and checks each
// against the duplicate ring, once with an empty ring and once with a full
// one: the time per message must not grow with the ring.
//
//   bench_pkt_read_bench [messages] [directory]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/paths.h"
#include "echomail/pkt_dupe.h"
#include "echomail/pkt_reader.h"
#include "echomail/pkt_writer.h"

using namespace kelvo;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WritePacket(const std::string& name, int messages) {
  TPktWriter w(65536);
  // A fixed time instead of the clock keeps the packet the same from run to run.
  TDateTimeRec now{2026, 3, 5, 13, 4, 59};
  if (!w.Create(name, MakePktHeader({2, 500, 1, 0}, {2, 500, 10, 0}, "", now))) std::exit(1);
  std::vector<std::string> lines;
  for (int i = 0; i < messages; ++i) {
    lines.clear();
    lines.push_back("AREA:BENCH.AREA" + std::to_string(i % 50));
    // Each message has an id of its own, 100000007 for message 7, so no two messages of the packet
    // share one.
    lines.push_back("\x01MSGID: 2:500/1 " + std::to_string(100000000 + i));
    for (int l = 0; l < 18; ++l)
      lines.push_back("This is line " + std::to_string(l) + " of message " + std::to_string(i) +
                      ", long enough to look like real text in an echo.");
    lines.push_back("--- bench");
    lines.push_back(" * Origin: Bench (2:500/1)");
    lines.push_back("SEEN-BY: 500/1 10 20 30 40 50 60 70 80 90 100 110 120 130 140 150");
    lines.push_back("\x01PATH: 500/1");
    if (!w.WriteMessage(MakePktMsgHeader({2, 500, 1, 0}, {2, 500, 10, 0}, 0, now), "All",
                        "Bench Writer", "Subject " + std::to_string(i), lines))
      std::exit(1);
  }
  if (!w.Finish()) std::exit(1);
}

// Returns the seconds from opening the packet to closing it, lookups and additions included. The
// ring keeps the keys added here, so a second measurement needs another ring; dupes is counted up
// and not reset, so the caller sets it to zero.
double Toss(const std::string& name, TPKTDupe& ring, int* dupes) {
  TPKTReader r;
  auto start = std::chrono::steady_clock::now();
  if (!r.OpenPacket(name)) std::exit(1);
  while (r.ReadMessage()) {
    // The lookup comes before the addition, or a message would be found as a duplicate of itself.
    if (ring.IsDupe(r.DupeKey))
      ++*dupes;
    else
      ring.AddDupe(r.DupeKey);
  }
  r.ClosePacket();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string dir = DirSlash(argc > 2 ? argv[2] : "/tmp");
  std::string name = dir + "bench_read.pkt";
  (void)DeleteFile(name);  // one from an earlier run; Create refuses to write over it
  WritePacket(name, messages);
  double mb = FileSizeOf(name) / 1048576.0;

  int dupes = 0;
  // This ring is empty just at the start and fills with the keys of the packet as Toss goes on.
  TPKTDupe empty(kMaxDupeCapacity, dir + "bench_empty.dat");
  double t_empty = Toss(name, empty, &dupes);

  TPKTDupe full(kMaxDupeCapacity, dir + "bench_full.dat");
  // Fills the ring to its capacity outside the measured time. The multiplier is odd, so the
  // product modulo 2^32 differs for every i, and so does ~i: 0 gives {0, 4294967295}, 1 gives
  // {2654435761, 4294967294}, and 2 wraps to {1013904226, 4294967293}.
  for (uint32_t i = 0; i < kMaxDupeCapacity; ++i) full.AddDupe({i * 2654435761u, ~i});
  int full_dupes = 0;
  double t_full = Toss(name, full, &full_dupes);

  // The last figure is the one to watch: near 1 means that the cost of a message does not depend
  // on how full the ring is.
  std::printf("%d messages, %.1f MB: empty ring %.3f s (%.0f msg/s, %.0f MB/s), "
              "full ring %.3f s (%.0f msg/s), full/empty %.2f\n",
              messages, mb, t_empty, messages / t_empty, mb / t_empty, t_full, messages / t_full,
              t_full / t_empty);
  for (const std::string& f : {name, dir + "bench_empty.dat", dir + "bench_full.dat"})
    (void)DeleteFile(f);  // scratch files of the benchmark
  return 0;
}
