/*
 * Composes the benchmark cases: what each side runs, how its input is laid out and how its result
 * is judged. MakeCases itself does no work on the disk; that is in the functions the cases hold,
 * which RunCase calls later, Setup once and then Prepare, the child and Check in each round.
 * Generated masters are kept in the work directory's data/ and found again by their stamps, while
 * the trees in k/, c/ and h/ are used by one case after another, so two cases must not run at
 * once. The sides of a case pass results on, such as the floor's sizes, through shared pointers.
 */
#include "cases.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_tree.h"
#include "common/jam_crc.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/link_file.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "runner/globals.h"
#include "inbound_gen.h"
#include "jam_gen.h"
#include "message_gen.h"

namespace fs = std::filesystem;

namespace kelvo::bench {
namespace {

// The stamp of the export master holds the number of messages but not this number, so a change
// here needs a new version in that stamp too.
constexpr int kAreas = 50;

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string Thousands(int64_t n) {
  std::string s = std::to_string(n);
  // The commas go in from the right, so that the places still to come do not move: 1234567 gets
  // one at 4, then one at 1, and becomes 1,234,567. n has to be zero or more, as a sign would be
  // counted as a digit.
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// The last "Results: " line of a Kelvo tree's log, or "" (with not_built set
// when the process said it is not built yet).
std::string KelvoResults(const std::string& root, bool* not_built) {
  std::string log = ReadFile(root + "logs/kelvo.log");
  *not_built = log.find("Not built yet") != std::string::npos;
  size_t at = log.rfind("Results: ");
  if (at == std::string::npos) return "";
  size_t end = log.find_first_of("\r\n", at);
  // The 9 is the length of "Results: ". The text runs to the first CR or LF, or to the end of a
  // log that stops without one.
  return log.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// The number written just before word ("9551 echo"), -1 when none.
int64_t NumberBefore(const std::string& text, const std::string& word) {
  // In "9551 echo" the blank before the word is at 4; start walks back over the digits to 0, and
  // the four characters from there give 9551. The first place where a blank and word occur is the
  // one used.
  size_t at = text.find(" " + word);
  if (at == std::string::npos) return -1;
  size_t start = at;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == at) return -1;
  return std::stoll(text.substr(start, at - start));
}

// The number after label in crashmail's summary ("Imported messages:   9551").
int64_t NumberAfter(const std::string& text, const std::string& label) {
  // The last occurrence of label counts, and the blanks after it are skipped. A missing label or
  // one with no digit after it gives -1, which cannot equal an expected count.
  size_t at = text.rfind(label);
  if (at == std::string::npos) return -1;
  at += label.size();
  while (at < text.size() && text[at] == ' ') ++at;
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end > at ? std::stoll(text.substr(at, end - at)) : -1;
}

bool WriteSizes(const std::string& file, const std::vector<int64_t>& sizes) {
  std::string text;
  for (int64_t s : sizes) text += std::to_string(s) + "\n";
  return WriteFile(file, text);
}

// A change in any of these values makes a kept inbound stale. When WriteInbound comes to write
// other packets for the same values, the v1 has to be raised, as nothing else would show it.
std::string Stamp(const TInboundShape& s) {
  return "inbound v1 " + std::to_string(s.Messages) + " " + std::to_string(s.Areas) + " " +
         std::to_string(s.Grouped) + " " + std::to_string(s.DupePerMille) + " " +
         std::to_string(s.PerPacket) + " " + std::to_string(s.Seed);
}

// The inbound of shape in dir, made unless an earlier run left it there.
bool MakeInbound(const TInboundShape& shape, const std::string& dir, TInboundStats* stats) {
  std::string stamp_file = dir + "made.txt";
  std::istringstream old(ReadFile(stamp_file));
  std::string line;
  std::getline(old, line);
  // The checks need the stats even when the packets are kept, so a matching stamp counts only if
  // all four numbers on the second line can be read; otherwise everything is made again.
  if (line == Stamp(shape)) {
    old >> stats->Packets >> stats->Messages >> stats->Dupes >> stats->Bytes;
    if (old) return true;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir + "pkt/", ec);
  if (!WriteInbound(shape, dir + "pkt/", stats)) return false;
  // Written last, after the old stamp went with the directory: an inbound that was broken off
  // half-way has no stamp and is not taken for a finished one.
  return WriteFile(stamp_file, Stamp(shape) + "\n" + std::to_string(stats->Packets) + " " +
                                   std::to_string(stats->Messages) + " " +
                                   std::to_string(stats->Dupes) + " " + std::to_string(stats->Bytes) + "\n");
}

// A ring file of 250,000 keys that no benchmark message has.
bool MakeFullRing(const std::string& name) {
  // A file of exactly 250,000 keys of 8 bytes, 2,000,000 bytes, is kept; any other size is written
  // anew.
  if (fs::exists(name) && fs::file_size(name) == 250000u * 8) return true;
  std::string bytes;
  bytes.reserve(250000 * 8);
  for (uint32_t i = 0; i < 250000; ++i) {
    // The multiplier is odd, so modulo 2^32 each i gives a different first word and no key occurs
    // twice.
    uint32_t key[2] = {i * 2654435761u, ~i ^ 0x5A5A5A5Au};
    bytes.append(reinterpret_cast<const char*>(key), sizeof key);
  }
  return WriteFile(name, bytes);
}

// --- the sides

struct TTossState {
  // The functions of a case's sides hold this state by shared_ptr, which keeps it alive after the
  // case has been built. Setup fills Stats, a toss side's Check fills FloorSizes, and the floor's
  // Prepare reads them, so it depends on that order of calls.
  TInboundShape Shape;
  TInboundStats Stats;
  std::string Inbound;  // made once and kept for the later runs
  std::string Master;   // the packets, in Inbound
  std::vector<int64_t> FloorSizes;
  // Set once Kelvo's check has recorded its sizes; from then on crashmail's check leaves
  // FloorSizes alone. Until then crashmail's sizes serve, so a case where Kelvo's side fails can
  // still have a floor.
  bool FloorFromKelvo = false;
  std::string FullRing;  // when set, Kelvo's side starts with this ring
  std::shared_ptr<int64_t> Copies = std::make_shared<int64_t>(0);  // Kelvo's "tossed"
};

// A toss by Kelvo in the tree k/, which the case's Setup must have written. It is judged by the
// result line in the log, and each run starts from a log directory that was emptied, so an old
// line cannot be taken for a new one.
std::unique_ptr<TSide> KelvoToss(const TBenchContext& ctx, std::shared_ptr<TTossState> st,
                                 const std::string& label, bool full_ring) {
  auto side = std::make_unique<TSide>();
  std::string root = ctx.Work + "k/";
  side->Label = label;
  side->Prepare = [st, root, full_ring](std::string* note) {
    ResetKelvoTree(root);
    // This comes after the reset, which deletes echodupes.dat. The flag decides and not
    // st->FullRing, because in RingTossCase both sides share one state and only one of them is to
    // start with the ring.
    if (full_ring) {
      std::error_code ec;
      fs::copy_file(st->FullRing, root + "data/echodupes.dat", fs::copy_options::overwrite_existing, ec);
      // The comma stores the note first and then returns the value after it, here false. The other
      // functions below use the same form, also with a TOutcome.
      if (ec) return *note = "cannot copy the ring", false;
    }
    return LinkFiles(st->Master, root + "inbound/") || (*note = "cannot lay out the inbound", false);
  };
  side->Argv = {ctx.KelvoExe, root + "kelvo.ini", "-NOSCREEN"};
  side->WorkDir = root;
  side->OutputFile = ctx.Work + "kelvo.out";
  side->TossIni = root + "kelvo.ini";
  // The limit grows with the size above 480,000 messages, at one second for 2,000: a toss of
  // 1,000,000 may take 500 s.
  side->TimeoutSeconds = std::max(240.0, st->Shape.Messages / 2000.0);
  if (ctx.Threads >= 0) {
    const int threads = ctx.Threads;
    // The first Prepare is copied before it is replaced, since the new one calls it. The thread
    // count can be set ahead of the reset because ResetKelvoTree leaves kelvo.ini alone. A
    // negative ctx.Threads keeps the INI file as the tree has it.
    const auto prepare = side->Prepare;
    side->Prepare = [prepare, root, threads](std::string* note) {
      return SetTossThreads(root + "kelvo.ini", threads) && prepare(note);
    };
  }
  side->Outputs = {root + "msgbase/", root + "fidonet/", root + "data/", root + "inbound/"};
  side->Check = [st, root](const TMeasuredRun&, std::string* note) {
    bool not_built = false;
    std::string res = KelvoResults(root, &not_built);
    if (not_built) return *note = "not built yet", TOutcome::kNotBuilt;
    if (res.empty()) return *note = "no result line in the log", TOutcome::kFailed;
    int64_t echo = NumberBefore(res, "echo"), dupes = NumberBefore(res, "dupes");
    // Messages counts the dupes too: 10,000 with 200 dupes among them should give 9,800 stored. A
    // different figure is put in the note, but the run still counts.
    int64_t want = st->Stats.Messages - st->Stats.Dupes;
    if (echo != want || dupes != st->Stats.Dupes)
      *note = "stored " + std::to_string(echo) + "/" + std::to_string(dupes) + " dupes, expected " +
              std::to_string(want) + "/" + std::to_string(st->Stats.Dupes);
    if (!fs::is_empty(root + "inbound/")) *note += " (inbound not emptied)";
    *st->Copies = NumberBefore(res, "tossed");
    // Taken while the output is still in the tree, as the next Prepare clears it.
    st->FloorSizes = FileSizes({root + "msgbase/", root + "fidonet/", root + "data/echodupes.dat"});
    st->FloorFromKelvo = true;
    return TOutcome::kOk;
  };
  return side;
}

// The reference toss in c/, fed from the same master packets as Kelvo's side. Its counts come from
// the summary that crashmail prints into OutputFile and not from a log; as with Kelvo, a
// difference ends up in the note.
std::unique_ptr<TSide> CrashmailToss(const TBenchContext& ctx, std::shared_ptr<TTossState> st) {
  auto side = std::make_unique<TSide>();
  std::string root = ctx.Work + "c/";
  side->Label = "crashmail";
  side->Prepare = [st, root](std::string* note) {
    ResetCrashmailTree(root);
    return LinkFiles(st->Master, root + "in/") || (*note = "cannot lay out the inbound", false);
  };
  side->Argv = {"crashmail", "SETTINGS", root + "crashmail.prefs", "TOSS"};
  side->WorkDir = root;
  side->OutputFile = ctx.Work + "crashmail.out";
  side->TimeoutSeconds = 400;
  std::string out = side->OutputFile;
  side->Check = [st, root, out](const TMeasuredRun&, std::string* note) {
    std::string text = ReadFile(out);
    int64_t imported = NumberAfter(text, "Imported messages:");
    int64_t dupes = NumberAfter(text, "Duplicate messages:");
    int64_t want = st->Stats.Messages - st->Stats.Dupes;
    if (imported != want || dupes != st->Stats.Dupes)
      *note = "crashmail stored " + std::to_string(imported) + "/" + std::to_string(dupes) + " dupes";
    if (!st->FloorFromKelvo) st->FloorSizes = FileSizes({root + "msg/", root + "out/", root + "logs/"});
    return TOutcome::kOk;
  };
  return side;
}

// sizes is a function because the list is still empty when the case is built; Prepare calls it
// after another side's Check has filled it. The child gets the sizes through a text file, one to a
// line, and writes into f/, which is emptied before each run.
std::unique_ptr<TSide> FloorSide(const TBenchContext& ctx, std::function<std::vector<int64_t>()> sizes) {
  auto side = std::make_unique<TSide>();
  std::string dir = ctx.Work + "f/";
  std::string list = ctx.Work + "floor-sizes.txt";
  side->Label = "floor";
  side->Prepare = [sizes, dir, list](std::string* note) {
    std::vector<int64_t> s = sizes();
    if (s.empty()) return *note = "no side wrote anything to measure", false;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return WriteSizes(list, s);
  };
  side->Argv = {ctx.BenchExe, "child", "floor", list, dir};
  side->OutputFile = ctx.Work + "floor.out";
  return side;
}

// --- the cases

int Scaled(const TBenchContext& ctx, int n) {
  // The product is cut to a whole number and raised to at least 100: at a scale of 0.5, 50,000
  // gives 25,000, while at 0.01 the 20 that 2,000 would give becomes 100.
  int s = static_cast<int>(n * ctx.Scale);
  return s < 100 ? 100 : s;
}

std::string SizeText(int64_t n) { return Thousands(n); }

// The state of a case over an inbound of messages in kAreas areas.
std::shared_ptr<TTossState> TossState(const TBenchContext& ctx, int messages, bool grouped) {
  auto st = std::make_shared<TTossState>();
  st->Shape.Messages = messages;
  st->Shape.Areas = kAreas;
  st->Shape.Grouped = grouped;
  // 10,000 grouped messages go to data/in-10000g/. Cases with the same count and grouping share
  // one directory and so toss the same packets; a difference in the other values of the shape is
  // caught by the stamp.
  st->Inbound = ctx.Work + "data/in-" + std::to_string(messages) + (grouped ? "g" : "i") + "/";
  st->Master = st->Inbound + "pkt/";
  return st;
}

// A case over st's inbound: its Setup makes the inbound (or finds it made
// by an earlier run), then does the rest of the case's set-up.
std::unique_ptr<TBenchCase> InboundCase(std::shared_ptr<TTossState> st, const std::string& group,
                                        const std::string& name,
                                        std::function<bool(std::string* note)> rest) {
  auto c = std::make_unique<TBenchCase>();
  c->Group = group;
  c->Name = name;
  c->Size = st->Shape.Messages;
  c->SizeText = SizeText(st->Shape.Messages);
  c->Setup = [st, rest](std::string* note) {
    // This also fills the Stats that the sides' checks compare with, whether the packets are new
    // or kept.
    if (!MakeInbound(st->Shape, st->Inbound, &st->Stats)) return *note = "cannot make the inbound", false;
    return rest(note);
  };
  return c;
}

// The Kelvo tree in work's "k/" and, with_crashmail, crashmail's in "c/",
// with the nodes links linked to every area (the uplink and two downlinks
// unless said otherwise).
bool WriteTossTrees(const std::string& work, bool with_crashmail, std::string* note,
                    const std::vector<int>& links = {1, 2, 3}) {
  // Both trees are written from this one shape, so that the two sides have the same areas and
  // links to serve.
  TTreeShape tree;
  tree.Areas = kAreas;
  tree.Links = links;
  if (!with_crashmail) return WriteKelvoTree(work + "k/", tree) || (*note = "cannot write the tree", false);
  if (!WriteKelvoTree(work + "k/", tree) || !WriteCrashmailTree(work + "c/", tree))
    return *note = "cannot write the trees", false;
  return true;
}

// The standard toss: Kelvo, crashmail unless with_crashmail is false, and the floor, all over one
// shared state. An empty name is replaced by one that tells the grouping.
std::unique_ptr<TBenchCase> TossCase(const TBenchContext& ctx, int messages, bool grouped,
                                     const std::string& group = "toss", std::string name = "",
                                     const std::vector<int>& links = {1, 2, 3},
                                     bool with_crashmail = true) {
  auto st = TossState(ctx, messages, grouped);
  std::string work = ctx.Work;
  if (name.empty()) name = std::string("toss, ") + (grouped ? "grouped" : "interleaved");
  auto c = InboundCase(st, group, name, [work, links, with_crashmail](std::string* note) {
    return WriteTossTrees(work, with_crashmail, note, links);
  });
  c->Kelvo = KelvoToss(ctx, st, "Kelvo", false);
  // The case and st hold the same counter, so what Kelvo's check stores after a run can be read
  // from the case.
  c->Copies = st->Copies;
  if (with_crashmail) c->Ref = CrashmailToss(ctx, st);
  c->Floor = FloorSide(ctx, [st] { return st->FloorSizes; });
  return c;
}

// The uplink and downlinks 2 to downlinks + 1, linked to every area.
std::vector<int> HubLinks(int downlinks) {
  // HubLinks(3) gives {1, 2, 3, 4}. With 100 downlinks the last node is 101, and NodeCount then
  // makes both trees configure that many.
  std::vector<int> links = {1};
  for (int i = 0; i < downlinks; ++i) links.push_back(2 + i);
  return links;
}

// Kelvo is its own reference here: both sides toss the same inbound in the same tree, one with
// 250,000 keys in the ring, the other without a ring file, so the difference in time comes from
// the ring.
std::unique_ptr<TBenchCase> RingTossCase(const TBenchContext& ctx, int messages) {
  auto st = TossState(ctx, messages, false);
  st->FullRing = ctx.Work + "data/ring-full.dat";
  std::string work = ctx.Work;
  auto c = InboundCase(st, "dupes", "toss, full ring (250,000 keys)", [st, work](std::string* note) {
    if (!MakeFullRing(st->FullRing)) return *note = "cannot write the ring", false;
    return WriteTossTrees(work, false, note);
  });
  c->Kelvo = KelvoToss(ctx, st, "Kelvo", true);
  c->Ref = KelvoToss(ctx, st, "empty ring", false);
  return c;
}

std::unique_ptr<TBenchCase> RingReadCase(const TBenchContext& ctx, int messages) {
  auto st = TossState(ctx, messages, false);
  st->FullRing = ctx.Work + "data/ring-full.dat";
  std::string work = ctx.Work;
  auto c = InboundCase(st, "stand-in", "read + ring, full ring", [st](std::string* note) {
    return MakeFullRing(st->FullRing) || (*note = "cannot write the ring", false);
  });
  // Capturing by reference is enough for make, which is called only within this function. The
  // Prepare inside runs much later, so it takes copies of what it needs.
  auto make = [&](bool full) {
    auto side = std::make_unique<TSide>();
    std::string ring = work + (full ? "ring-full.dat" : "ring-empty.dat");
    side->Label = full ? "Kelvo" : "empty ring";
    side->Prepare = [st, ring, full](std::string* note) {
      std::error_code ec;
      // The ring of the last run is removed first, as copy_file without an overwrite option fails
      // on an existing target. For the empty ring the missing file is the starting state.
      fs::remove(ring, ec);
      if (full) fs::copy_file(st->FullRing, ring, ec);
      return !ec || (*note = "cannot copy the ring", false);
    };
    side->Argv = {ctx.BenchExe, "child", "ring", ring, st->Master};
    side->OutputFile = work + "ring.out";
    return side;
  };
  c->Kelvo = make(true);
  c->Ref = make(false);
  return c;
}

// Kelvo's side is the bench program's own store child, working on the tree k/, against a full
// crashmail toss of the same packets. Both trees are written with node 1 as the only link.
std::unique_ptr<TBenchCase> StoreCase(const TBenchContext& ctx, int messages) {
  auto st = TossState(ctx, messages, false);
  std::string work = ctx.Work;
  // Neither side forwards: crashmail's areas have only the uplink.
  auto c = InboundCase(st, "stand-in", "read + ring + JAM store, no forwarding",
                       [work](std::string* note) { return WriteTossTrees(work, true, note, {1}); });
  auto side = std::make_unique<TSide>();
  std::string root = work + "k/";
  side->Label = "Kelvo";
  side->Prepare = [st, root](std::string* note) {
    ResetKelvoTree(root);
    return LinkFiles(st->Master, root + "inbound/") || (*note = "cannot lay out the inbound", false);
  };
  side->Argv = {ctx.BenchExe, "child", "store", root};
  side->OutputFile = work + "store.out";
  std::string out = side->OutputFile;
  side->Check = [st, out](const TMeasuredRun&, std::string* note) {
    std::string text = ReadFile(out);
    // The child has to print the number right before the word stored. A missing or different
    // number puts the whole output into the note, and the run still counts.
    if (NumberBefore(text, "stored") != st->Stats.Messages - st->Stats.Dupes) *note = "stored " + text;
    return TOutcome::kOk;
  };
  c->Kelvo = std::move(side);
  c->Ref = CrashmailToss(ctx, st);
  return c;
}

// --- export

std::unique_ptr<TBenchCase> ExportCase(const TBenchContext& ctx, int messages) {
  auto c = std::make_unique<TBenchCase>();
  c->Group = "export";
  c->Name = "export to 3 nodes";
  c->Size = messages;
  c->SizeText = SizeText(messages);
  std::string work = ctx.Work;
  std::string master = work + "data/export-" + std::to_string(messages) + "/";
  std::string root = work + "k/";
  auto sizes = std::make_shared<std::vector<int64_t>>();
  c->Setup = [work, master, root, messages](std::string* note) {
    std::string stamp = "export v1 " + std::to_string(messages);
    // The stamp is written without a line end, so the whole file can be compared with it.
    if (ReadFile(master + "made.txt") != stamp) {
      std::error_code ec;
      fs::remove_all(master, ec);
      fs::create_directories(master, ec);
      for (int a = 0; a < kAreas; ++a) {
        TJamShape shape;
        shape.Messages = messages / kAreas;
        shape.Local = true;
        shape.SpreadDays = 30;
        shape.Seed = 100 + static_cast<uint64_t>(a);
        if (!WriteJamBase(master + LowerCase(TMessageGen::AreaTag(a)), shape, master + "spill.tmp"))
          return *note = "cannot write the bases", false;
      }
      // Follows the last base, so a master whose making was broken off is started again from
      // nothing by the next Setup.
      WriteFile(master + "made.txt", stamp);
    }
    // Links keeps its default of three nodes. The 3 in the check and the one in the case's name
    // depend on that.
    TTreeShape tree;
    tree.Areas = kAreas;
    tree.Process = "ExportEchoMail";
    tree.ExtraIni = "[ExportEchoMail]\r\nskip_online=false\r\n";
    return WriteKelvoTree(root, tree) || (*note = "cannot write the tree", false);
  };
  auto side = std::make_unique<TSide>();
  side->Label = "Kelvo";
  side->Prepare = [master, root](std::string* note) {
    ResetKelvoTree(root);
    for (int a = 0; a < kAreas; ++a) {
      std::string tag = LowerCase(TMessageGen::AreaTag(a));
      // The reset has just removed the bases of the run before from msgbase/, so every run exports
      // from the state of the master.
      if (!CopyJamBase(master + tag, root + "msgbase/" + tag)) return *note = "cannot copy", false;
    }
    return true;
  };
  side->Argv = {ctx.KelvoExe, root + "kelvo.ini", "-NOSCREEN"};
  side->WorkDir = root;
  side->OutputFile = work + "kelvo.out";
  side->TimeoutSeconds = 240;
  side->Outputs = {root + "msgbase/", root + "fidonet/"};
  side->Check = [root, sizes, messages](const TMeasuredRun&, std::string* note) {
    bool not_built = false;
    std::string res = KelvoResults(root, &not_built);
    if (not_built) return *note = "not built yet", TOutcome::kNotBuilt;
    if (res.empty()) return *note = "no result line in the log", TOutcome::kFailed;
    int64_t echo = NumberBefore(res, "echo");
    // The division repeats the rounding of Setup, which gives each area messages / kAreas: 1,030
    // messages make 20 in each of 50 areas, 1,000 in all, and 3,000 written to the three nodes.
    if (echo != 3 * static_cast<int64_t>(messages / kAreas * kAreas))
      *note = "wrote " + std::to_string(echo) + " messages into link packets";
    *sizes = FileSizes({root + "fidonet/"});
    // Of msgbase/ only the .xlr files enter the floor's list, not the bases that Prepare laid
    // there.
    for (const auto& e : fs::directory_iterator(root + "msgbase/"))
      if (e.path().extension() == ".xlr") sizes->push_back(static_cast<int64_t>(e.file_size()));
    return TOutcome::kOk;
  };
  c->Kelvo = std::move(side);
  c->Floor = FloorSide(ctx, [sizes] { return *sizes; });
  return c;
}

// --- maintenance

struct TMaintLayout {
  // Also decides how MaintCase halves the layout: with it Messages is cut and Bases stays at 1,
  // without it Bases is cut and each base keeps its size.
  bool OneBase;  // one base of Messages, or Bases bases of 1,000
  int Messages;  // in one base, or per base
  int Bases;
};

// {true, 200000, 1} gives data/one-200000/ and {false, 1000, 200} gives data/many-200/, with -del
// before the slash for masters with deleted messages. The many- name does not tell the messages in
// a base, so every such layout must use the same number.
std::string MaintMaster(const std::string& work, const TMaintLayout& l, bool deleted) {
  return work + "data/" + (l.OneBase ? "one-" + std::to_string(l.Messages) : "many-" + std::to_string(l.Bases)) +
         (deleted ? "-del/" : "/");
}

bool MakeMaintMaster(const std::string& work, const TMaintLayout& l, bool deleted) {
  std::string dir = MaintMaster(work, l, deleted);
  // The version alone is enough here, as the layout is in the directory's name. It has to be
  // raised when the values of the shape below change.
  std::string stamp = "maint v1";
  if (ReadFile(dir + "made.txt") == stamp) return true;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  TJamShape shape;
  shape.Messages = l.Messages;
  // The spread has to stay wider than the MaxMsgsAge of 540 that MaintCase sets for the purge, or
  // the age limit would have nothing to remove.
  shape.SpreadDays = 730;
  shape.DeletedPerMille = deleted ? 300 : 0;
  std::string first = dir + LowerCase(TMessageGen::AreaTag(0));
  // One base is generated and the others are copied from it, so the bases of a many- master differ
  // in name and not in their messages.
  if (!WriteJamBase(first, shape, dir + "spill.tmp")) return false;
  for (int a = 1; a < l.Bases; ++a)
    if (!CopyJamBase(first, dir + LowerCase(TMessageGen::AreaTag(a)))) return false;
  return WriteFile(dir + "made.txt", stamp);
}

std::unique_ptr<TSide> MaintSide(const TBenchContext& ctx, const std::string& label,
                                 const std::string& root, const std::string& master, int bases,
                                 std::shared_ptr<std::vector<int64_t>> sizes) {
  auto side = std::make_unique<TSide>();
  side->Label = label;
  side->Prepare = [master, root, bases](std::string* note) {
    ResetKelvoTree(root);
    for (int a = 0; a < bases; ++a) {
      std::string tag = LowerCase(TMessageGen::AreaTag(a));
      if (!CopyJamBase(master + tag, root + "msgbase/" + tag)) return *note = "cannot copy", false;
    }
    return true;
  };
  side->Argv = {ctx.KelvoExe, root + "kelvo.ini", "-NOSCREEN"};
  side->WorkDir = root;
  side->OutputFile = ctx.Work + "kelvo.out";
  side->TimeoutSeconds = 120;
  side->Outputs = {root + "msgbase/"};
  side->Check = [root, sizes](const TMeasuredRun&, std::string* note) {
    bool not_built = false;
    std::string res = KelvoResults(root, &not_built);
    if (not_built) return *note = "not built yet", TOutcome::kNotBuilt;
    // Any result line is enough: the figures in it are not compared with the layout.
    if (res.empty()) return *note = "no result line in the log", TOutcome::kFailed;
    if (sizes) *sizes = FileSizes({root + "msgbase/"});
    return TOutcome::kOk;
  };
  return side;
}

std::unique_ptr<TBenchCase> MaintCase(const TBenchContext& ctx, const std::string& process,
                                      const TMaintLayout& full) {
  auto c = std::make_unique<TBenchCase>();
  // The reference is the same process at half the size, so the two times show how it scales.
  // MakeCases passes at least 2 bases for the many-base layout, which leaves at least 1 here.
  TMaintLayout half = full;
  if (full.OneBase) half.Messages = full.Messages / 2;
  else half.Bases = full.Bases / 2;
  bool pack = process == "PackMessageBases";
  bool purge = process == "PurgeMessageBases";
  c->Group = "maintenance";
  std::string verb = purge ? "purge" : pack ? "pack" : "link";
  c->Name = verb + (full.OneBase ? ", one base" : ", bases of 1,000");
  c->Size = static_cast<int64_t>(full.Messages) * full.Bases;
  c->SizeText = full.OneBase ? SizeText(full.Messages) : std::to_string(full.Bases) + " bases";
  std::string work = ctx.Work;
  auto make_tree = [process, purge](const std::string& root, const TMaintLayout& l) {
    TTreeShape tree;
    tree.Areas = l.Bases;
    // Maintenance needs no links, and with none WriteKelvoTree writes no link files either.
    tree.Links = {};
    tree.Process = process;
    if (purge) {
      tree.MaxMsgsAge = 540;
      // 700 is below the 1,000 messages of each base, so the count limit has work to do too. The
      // single base is purged by age alone.
      tree.MaxMsgs = l.OneBase ? 0 : 700;
    }
    return WriteKelvoTree(root, tree);
  };
  c->Setup = [work, full, half, pack, make_tree](std::string* note) {
    if (!MakeMaintMaster(work, full, pack) || !MakeMaintMaster(work, half, pack))
      return *note = "cannot write the bases", false;
    if (!make_tree(work + "k/", full) || !make_tree(work + "h/", half))
      return *note = "cannot write the trees", false;
    return true;
  };
  // Only the pack has a floor; for the other processes the list is null and MaintSide's check does
  // not gather sizes.
  auto sizes = pack ? std::make_shared<std::vector<int64_t>>() : nullptr;
  c->Kelvo = MaintSide(ctx, "Kelvo", work + "k/", MaintMaster(work, full, pack), full.Bases, sizes);
  c->Ref = MaintSide(ctx, "half size", work + "h/", MaintMaster(work, half, pack), half.Bases, nullptr);
  if (pack) c->Floor = FloorSide(ctx, [sizes] { return *sizes; });
  return c;
}

// --- file echoes and FILES.BBS

constexpr const char* kFileEchoTag = "BENCHFILES";

// A file-base tree under root: the configuration, one file base (its
// directory root + "files/"), the uplink and a downlink whose filebox is
// root + "box/", both linked to the base, and an INI file for process.
bool WriteFileTree(const std::string& root, const std::string& process, TFileBaseRec* base) {
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* d : {"data/", "logs/", "in/", "unsecure/", "temputil/", "files/", "box/", "bad/"})
    fs::create_directories(root + d, ec);
  // ResetConfig returns the global Config, so the limit is in place when WriteConfigFile stores
  // it.
  ResetConfig(root, "in/").MaxDescLines = 20;
  if (!WriteConfigFile(root)) return false;
  for (int i = 1; i <= 2; ++i) {
    TEchoNodeRec n{};
    n.Index = i;
    n.Active = 1;
    n.Address = TNetAddress{kUplinkAddr.Zone, kUplinkAddr.Net, static_cast<uint16_t>(i), 0};
    n.Domain = "fidonet";
    // UPTIC has to match the Pw line of the TICs that TicSide writes, as node 1 is their sender.
    n.TicPassword = i == 1 ? "UPTIC" : "DOWNTIC";
    n.UseFileBox = i == 2 ? 1 : 0;
    if (i == 2) n.FileBox = root + "box/";
    if (!AppendRecord(EchoNodesFileName(), &n, sizeof n)) return false;
  }
  TFileBaseRec& b = *base;
  // The callers pass one record for both of their trees, so the values of the first tree are
  // cleared here.
  b = TFileBaseRec{};
  b.Index = 1;
  b.Name = "Bench files";
  b.FileName = "benchfiles";
  b.Path = root + "files/";
  b.NetAddrIndex = 1;
  b.EchoTag = kFileEchoTag;
  if (!AppendRecord(FileBasesFileName(), &b, sizeof b) || !AddLink(b, 1) || !AddLink(b, 2)) return false;
  std::string ini = GeneralIni(root, process) + "[FileToss]\r\nbad_dir=" + root +
                    "bad/\r\ndir_prefix=" + root + "files/\r\n";
  return WriteFile(root + "kelvo.ini", ini);
}

// The listings of the base go, so that every run lists anew.
void ResetFileListing(const std::string& root) {
  std::error_code ec;
  // benchfiles is the FileName that WriteFileTree gives the base; the two must agree. files/ is
  // left alone here because FilesBbsSide lists files that were made once, in Setup. TicSide
  // empties files/ and box/ itself.
  for (const char* ext : {".dir", ".des", ".dfx"}) fs::remove(root + "data/benchfiles" + ext, ec);
  for (const char* d : {"logs/", "temputil/", "bad/"}) {
    fs::remove_all(root + d, ec);
    fs::create_directories(root + d, ec);
  }
}

std::string DataName(int i) {
  char buf[32];
  // DataName(7) is file00007.zip. The names have the same length up to number 99999.
  std::snprintf(buf, sizeof buf, "file%05d.zip", i);
  return buf;
}

// Each run tosses TICs that reach the downlink's filebox, where waiting
// files that the mailer has not sent yet already lie.
std::unique_ptr<TSide> TicSide(const TBenchContext& ctx, const std::string& label, int tics, int waiting,
                               const std::string& root) {
  auto side = std::make_unique<TSide>();
  side->Label = label;
  side->Prepare = [root, tics, waiting](std::string* note) {
    ResetFileListing(root);
    std::error_code ec;
    for (const char* d : {"files/", "box/", "in/"}) {
      fs::remove_all(root + d, ec);
      fs::create_directories(root + d, ec);
    }
    for (int i = 0; i < waiting; ++i)
      if (!WriteFile(root + "box/" + "waiting" + std::to_string(i) + ".zip", "w"))
        return *note = "cannot fill the filebox", false;
    const std::string bytes(1000, 'd');
    char crc[16];
    // The CRC that JAM uses lacks the final inversion of the usual CRC-32, so the ~ gives the
    // value for the Crc line, as eight hex digits. All the data files have the same bytes, so it
    // is worked out once.
    std::snprintf(crc, sizeof crc, "%08X", ~JamCrc(bytes));
    for (int i = 0; i < tics; ++i) {
      const std::string file = DataName(i);
      std::string tic = std::string("Area ") + kFileEchoTag + "\r\nFile " + UpperCase(file) +
                        "\r\nSize 1000\r\nCrc " + crc + "\r\nFrom " + AddrToStr(kUplinkAddr) +
                        "\r\nTo " + AddrToStr(kSystemAddr) + "\r\nOrigin " + AddrToStr(kUplinkAddr) +
                        "\r\nPath " + AddrToStr(kUplinkAddr) +
                        " 1700000000 Mon Nov 14 22:13:20 2023 UTC\r\nSeenby " + AddrToStr(kUplinkAddr) +
                        "\r\nPw UPTIC\r\n";
      // The data file gets the upper-case name that the File line of its TIC gives, and its length
      // has to stay at the 1000 of the Size line.
      if (!WriteFile(root + "in/" + UpperCase(file), bytes) ||
          !WriteFile(root + "in/" + "t" + std::to_string(i) + ".tic", tic))
        return *note = "cannot write the inbound", false;
    }
    return true;
  };
  side->Argv = {ctx.KelvoExe, root + "kelvo.ini", "-NOSCREEN"};
  side->WorkDir = root;
  side->OutputFile = ctx.Work + "kelvo.out";
  side->TimeoutSeconds = 300;
  side->Check = [root, tics](const TMeasuredRun&, std::string* note) {
    bool not_built = false;
    std::string res = KelvoResults(root, &not_built);
    if (not_built) return *note = "not built yet", TOutcome::kNotBuilt;
    if (res.empty()) return *note = "no result line in the log", TOutcome::kFailed;
    // Unlike in the echomail toss, a wrong count fails the side, and RunSide then skips it in the
    // later rounds.
    if (NumberBefore(res, "tossed") != tics) return *note = "tossed: " + res, TOutcome::kFailed;
    return TOutcome::kOk;
  };
  return side;
}

// Both sides toss the same number of TICs, each in a tree of its own; only the files already in
// the filebox differ. A cost that grows with those files shows in the ratio of the two times.
std::unique_ptr<TBenchCase> TicCase(const TBenchContext& ctx, int tics, int waiting) {
  auto c = std::make_unique<TBenchCase>();
  c->Group = "files";
  c->Name = "TIC forwarding, " + Thousands(waiting) + " files waiting";
  c->Size = tics;
  c->SizeText = Thousands(tics) + " TICs";
  std::string k = ctx.Work + "k/", h = ctx.Work + "h/";
  c->Setup = [k, h](std::string* note) {
    TFileBaseRec base;
    return (WriteFileTree(k, "FileToss", &base) && WriteFileTree(h, "FileToss", &base)) ||
           (*note = "cannot write the trees", false);
  };
  c->Kelvo = TicSide(ctx, "Kelvo", tics, waiting, k);
  c->Ref = TicSide(ctx, "empty box", tics, 0, h);
  c->Target = std::make_unique<TCaseTarget>();
  c->Target->Line.Text = "TICs with files waiting at most 1.5x an empty box";
  // If the empty box takes 2.0 s, Kelvo's side may take up to 3.0 s.
  c->Target->MaxRatio = 1.5;
  return c;
}

// A FILES.BBS that names every file of the base's directory, the names in
// upper case (as written on a system that ignores case) or as on the disk.
std::unique_ptr<TSide> FilesBbsSide(const TBenchContext& ctx, const std::string& label,
                                    const std::string& root, int files, bool other_case) {
  auto side = std::make_unique<TSide>();
  side->Label = label;
  side->Prepare = [root, files, other_case](std::string* note) {
    // The listings go and the list is written anew for each run, while the files that it names
    // come from the case's Setup.
    ResetFileListing(root);
    std::string list;
    for (int i = 0; i < files; ++i) {
      // With other_case the entry for number 7 reads "FILE00007.ZIP  Bench file number 7", while
      // the file on the disk is file00007.zip.
      const std::string name = other_case ? UpperCase(DataName(i)) : DataName(i);
      list += name + "  Bench file number " + std::to_string(i) + "\r\n";
    }
    return WriteFile(root + "files/files.bbs", list) || (*note = "cannot write the list", false);
  };
  side->Argv = {ctx.KelvoExe, root + "kelvo.ini", "-NOSCREEN"};
  side->WorkDir = root;
  side->OutputFile = ctx.Work + "kelvo.out";
  side->TimeoutSeconds = 300;
  side->Check = [root, files](const TMeasuredRun&, std::string* note) {
    bool not_built = false;
    std::string res = KelvoResults(root, &not_built);
    if (not_built) return *note = "not built yet", TOutcome::kNotBuilt;
    if (res.empty()) return *note = "no result line in the log", TOutcome::kFailed;
    // The blank after the number closes the match: with 500 files expected, "Imported 5000 " is
    // not accepted.
    if (res.find("Imported " + std::to_string(files) + " ") == std::string::npos)
      return *note = "imported: " + res, TOutcome::kFailed;
    return TOutcome::kOk;
  };
  return side;
}

std::unique_ptr<TBenchCase> FilesBbsCase(const TBenchContext& ctx, int files) {
  auto c = std::make_unique<TBenchCase>();
  c->Group = "files";
  c->Name = "Import_FILES.BBS, names in another case";
  c->Size = files;
  c->SizeText = Thousands(files) + " files";
  std::string k = ctx.Work + "k/", h = ctx.Work + "h/";
  c->Setup = [k, h, files](std::string* note) {
    TFileBaseRec base;
    for (const std::string& root : {k, h}) {
      // Both trees get the same files under the same lower-case names, so the case of the names in
      // the list is all that sets the two sides apart.
      if (!WriteFileTree(root, "Import_FILES.BBS", &base)) return *note = "cannot write the trees", false;
      for (int i = 0; i < files; ++i)
        if (!WriteFile(root + "files/" + DataName(i), std::string(100, 'f')))
          return *note = "cannot write the files", false;
    }
    return true;
  };
  c->Kelvo = FilesBbsSide(ctx, "Kelvo", k, files, true);
  c->Ref = FilesBbsSide(ctx, "same case", h, files, false);
  c->Target = std::make_unique<TCaseTarget>();
  c->Target->Line.Text = "FILES.BBS in another case at most 1.5x the same";
  c->Target->MaxRatio = 1.5;
  return c;
}

}  // namespace

std::vector<std::unique_ptr<TBenchCase>> MakeCases(const TBenchContext& ctx) {
  std::vector<std::unique_ptr<TBenchCase>> cases;
  for (int n : {10000, 50000, 200000}) {
    for (bool grouped : {true, false}) cases.push_back(TossCase(ctx, Scaled(ctx, n), grouped));
  }
  // Without crashmail this case has no reference, only Kelvo and the floor.
  if (ctx.Large) cases.push_back(TossCase(ctx, Scaled(ctx, 1000000), false, "toss", "", {1, 2, 3}, false));
  // A leaf: only the uplink is linked, so nothing is forwarded.
  cases.push_back(TossCase(ctx, Scaled(ctx, 50000), false, "leaf",
                           "toss, only the sender linked", {1}));
  // A hub: every message goes to many downlinks.
  cases.push_back(TossCase(ctx, Scaled(ctx, 10000), false, "hub", "toss, 10 downlinks", HubLinks(10)));
  // The messages go down as the links go up, to bound the copies: before scaling, 10,000 to 10
  // downlinks make at most 100,000, and 2,000 to 100 make at most 200,000.
  cases.push_back(TossCase(ctx, Scaled(ctx, 2000), false, "hub", "toss, 100 downlinks", HubLinks(100)));
  cases.push_back(RingTossCase(ctx, Scaled(ctx, 50000)));
  cases.push_back(RingReadCase(ctx, Scaled(ctx, 50000)));
  cases.push_back(StoreCase(ctx, Scaled(ctx, 50000)));
  for (int n : {25000, 50000}) cases.push_back(ExportCase(ctx, Scaled(ctx, n)));
  for (const char* p : {"PurgeMessageBases", "PackMessageBases", "LinkMessages"}) {
    cases.push_back(MaintCase(ctx, p, {true, Scaled(ctx, 200000), 1}));
    // Unscaled, 200,000 messages make 200 bases of 1,000, the same total as the single base. At
    // small scales 2 bases remain, so that the half-size side still has one.
    cases.push_back(MaintCase(ctx, p, {false, 1000, std::max(2, Scaled(ctx, 200000) / 1000)}));
  }
  // The TICs have a lower limit of their own, 25 in place of the 100 of Scaled: at a scale of 0.01
  // the product is cut to 2 and raised to 25.
  cases.push_back(TicCase(ctx, std::max(25, static_cast<int>(250 * ctx.Scale)), Scaled(ctx, 20000)));
  cases.push_back(FilesBbsCase(ctx, Scaled(ctx, 5000)));
  if (ctx.Large) {
    // Each of these also needs a second master of half the size, 500,000 messages when unscaled,
    // for its reference.
    for (const char* p : {"PackMessageBases", "LinkMessages"})
      cases.push_back(MaintCase(ctx, p, {true, Scaled(ctx, 1000000), 1}));
  }
  return cases;
}

}  // namespace kelvo::bench
