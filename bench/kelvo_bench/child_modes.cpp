/*
 * Runs one child mode per process, picked by the first argument, and answers with an exit code: 0
 * for success, 1 for a failed file or base operation, 2 for bad usage. The ring and store modes
 * walk the packets in the same sorted order and save the duplicate ring once, at the end. On the
 * driver's side RunMeasuredApart starts the measure mode, which leaves one line of figures in a
 * stats file for the caller to read back, so both ends must agree on the field order.
 */
#include "child_modes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "echomail/pkt_dupe.h"
#include "echomail/pkt_reader.h"
#include "msgbase/jam_base.h"
#include "platform/env.h"
#include "platform/measured_run.h"

namespace kelvo::bench {
namespace {

// Sorted, so that which copy of a message counts as the first and which as the duplicate does not
// depend on the directory's listing order.
std::vector<std::string> Packets(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir))
    if (e.is_regular && UpperCase(JustExt(e.name)) == "PKT") names.push_back(DirSlash(dir) + e.name);
  std::sort(names.begin(), names.end());
  return names;
}

int Floor(const std::string& sizes_file, const std::string& dir) {
  std::ifstream in(sizes_file);
  std::vector<char> block(65536, 'x');
  int64_t size = 0;
  int n = 0;
  while (in >> size) {
    std::unique_ptr<File> f;
    OpenOptions o;
    o.access = Access::kWrite;
    o.create = true;
    o.truncate = true;
    if (CurrentEnv()->OpenFile(DirSlash(dir) + std::to_string(n++), o, &f) != kIoOk) return 1;
    // A size of 150000 goes out as writes of 65536, 65536 and 18928 bytes; a size of 0 leaves an
    // empty file.
    for (int64_t left = size; left > 0;) {
      size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      size_t wrote = 0;
      if (f->Write(block.data(), chunk, &wrote) != kIoOk || wrote != chunk) return 1;
      left -= static_cast<int64_t>(chunk);
    }
    if (f->Close() != kIoOk) return 1;
  }
  return 0;
}

int Ring(const std::string& ring_file, const std::string& dir) {
  TPKTDupe ring(kMaxDupeCapacity, ring_file);
  TPKTReader reader;
  int64_t messages = 0, dupes = 0;
  for (const std::string& name : Packets(dir)) {
    if (!reader.OpenPacket(name)) return 1;
    while (reader.ReadMessage()) {
      ++messages;
      // New keys join the ring at once, so a copy later in the same run is counted too, not just
      // one already in the ring file.
      if (ring.IsDupe(reader.DupeKey)) ++dupes;
      else ring.AddDupe(reader.DupeKey);
    }
    reader.ClosePacket();
  }
  std::printf("%lld messages, %lld dupes\n", static_cast<long long>(messages),
              static_cast<long long>(dupes));
  return ring.Save() ? 0 : 1;
}

// The part of a toss that writes the message bases, stored the way the
// import stores a message: the packet's addresses, the attributes, the
// SEEN-BY lines as kludges.
int Store(const std::string& root) {
  TPKTDupe ring(kMaxDupeCapacity, root + "data/" + kDupeFileName);
  TPKTReader reader;
  std::map<std::string, std::unique_ptr<TJamBase>> open;
  int64_t stored = 0, dupes = 0;
  for (const std::string& name : Packets(root + "inbound/")) {
    if (!reader.OpenPacket(name)) return 1;
    while (reader.ReadMessage()) {
      if (ring.IsDupe(reader.DupeKey)) {
        ++dupes;
        continue;
      }
      // A tag not met before gets an empty slot in the map; jam is a reference to that slot, so
      // the base opened below stays there for later messages of the area.
      std::unique_ptr<TJamBase>& jam = open[reader.AreaTag];
      if (!jam) {
        jam = std::make_unique<TJamBase>();
        jam->SetBasePath(root + "msgbase/" + LowerCase(reader.AreaTag));
        jam->SetSpillFile(root + "temputil/msgbuf.tmp");
        if (!jam->OpenBase() && !(jam->CreateBase() && jam->OpenBase())) return 1;
      }
      jam->BeginNewMsg();
      jam->SetMailKind(1);
      jam->SetOrigAddr(reader.PktOrig);
      jam->SetDestAddr(reader.PktDest);
      jam->SetPrivateFlag((reader.MsgHeader.Attribute & 1) != 0);
      jam->SetFromName(reader.FromName);
      jam->SetToName(reader.ToName);
      jam->SetSubject(reader.Subject);
      jam->SetWritten(ParseDateTime(reader.DateText + " " + reader.TimeText));
      for (const std::string& line : reader.Lines) {
        // The prefix is 9 characters long. With the \x01 in front the kludge is cut to 79, so 78
        // characters of the line itself survive: a line of 80 loses its last two.
        if (line.compare(0, 9, "SEEN-BY: ") == 0) jam->PutKludge(("\x01" + line).substr(0, 79));
        else if (!line.empty() && line[0] == '\x01') jam->PutKludge(line);
        else jam->PutLine(line);
      }
      if (jam->SaveNewMsg(-1) != 0) return 1;
      // Only after the save has succeeded, so that a key added here stands for a message that is
      // in its base.
      ring.AddDupe(reader.DupeKey);
      ++stored;
    }
    reader.ClosePacket();
    if (!DeleteFile(name)) return 1;
  }
  for (auto& [tag, jam] : open) jam->CloseBase();
  std::printf("%lld stored, %lld dupes\n", static_cast<long long>(stored),
              static_cast<long long>(dupes));
  return ring.Save() ? 0 : 1;
}

// Runs the program after "--" as a child of this fresh, small process, so
// that the child's peak memory starts from this process's few pages and not
// from the driver's (a forked child counts its parent's pages until it
// execs), and writes what the run cost into stats.
int Measure(const std::vector<std::string>& args) {
  // measure STATS TIMEOUT WORKDIR OUTPUT -- ARGV...
  if (args.size() < 7 || args[5] != "--") return 2;
  // args[0] is the mode name itself, so the command starts at index 6, after "--"; the minimum of
  // 7 arguments guarantees it at least a program name.
  TMeasuredRun run = RunMeasured({args.begin() + 6, args.end()}, args[3], args[4], std::atof(args[2].c_str()));
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d %.6f %.6f %.6f %lld %d\n", run.ExitCode, run.WallSeconds,
                run.UserSeconds, run.SystemSeconds, static_cast<long long>(run.PeakKiB),
                run.TimedOut ? 1 : 0);
  std::ofstream(args[1]) << buf;
  // Zero even when the measured program failed: its own exit code travels in the stats line.
  return 0;
}

}  // namespace

TMeasuredRun RunMeasuredApart(const std::string& bench_exe, const std::vector<std::string>& argv,
                              const std::string& work_dir, const std::string& output_file,
                              double timeout_seconds, const std::string& stats_file) {
  std::vector<std::string> cmd = {bench_exe, "child", "measure", stats_file,
                                  std::to_string(timeout_seconds), work_dir, output_file, "--"};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  (void)DeleteFile(stats_file);  // one from an earlier run; written anew
  TMeasuredRun outer = RunMeasured(cmd, "", "", 0);
  TMeasuredRun run;
  std::ifstream in(stats_file);
  long long peak = 0;
  int timed_out = 0;
  // A read that breaks off may already have changed ExitCode, so -1 is set explicitly to mark a
  // run without usable figures.
  if (outer.ExitCode != 0 || !(in >> run.ExitCode >> run.WallSeconds >> run.UserSeconds >>
                               run.SystemSeconds >> peak >> timed_out)) {
    run.ExitCode = -1;
    return run;
  }
  run.PeakKiB = peak;
  run.TimedOut = timed_out != 0;
  return run;
}

int RunChildMode(const std::vector<std::string>& args) {
  // Takes a command of any length, so Measure checks the count itself; the other modes need an
  // exact count and otherwise end as unknown.
  if (!args.empty() && args[0] == "measure") return Measure(args);
  if (args.size() == 3 && args[0] == "floor") return Floor(args[1], args[2]);
  if (args.size() == 3 && args[0] == "ring") return Ring(args[1], args[2]);
  if (args.size() == 2 && args[0] == "store") return Store(DirSlash(args[1]));
  std::fprintf(stderr, "kelvo-bench child: unknown mode\n");
  return 2;
}

}  // namespace kelvo::bench
