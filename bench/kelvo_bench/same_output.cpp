/*
 * Checks that two runs of a case write the same files: by two programs in RunSameChecks, with one
 * and with several threads in RunSameThreadChecks. RunWith prepares a side, runs it and hands its
 * files to MaskedOutputs, which blanks or renames what depends on the clock or on the number of
 * commits. Differences then compares the two maps of relative path to bytes. Setup is called once
 * for a case, Prepare before each run. Both checks return how many comparisons failed, counting
 * those that could not be set up or run.
 */
#include "same_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/strings.h"
#include "msgbase/jam_records.h"
#include "echomail/forward_journal.h"
#include "echomail/pkt_types.h"

namespace fs = std::filesystem;

namespace kelvo::bench {
namespace {

// A file that cannot be opened reads as empty, so it takes part in the comparison with no bytes.
std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Ext(const std::string& name) { return LowerCase(fs::path(name).extension().string()); }

// A range that would pass the end is left alone as a whole, so the file keeps its length.
void Zero(std::string& b, size_t at, size_t n) {
  if (at + n <= b.size()) std::memset(b.data() + at, 0, n);
}

// The creation date of the base and the date processed of every header.
void MaskJhr(std::string& b) {
  // A file too short for the base header is compared as it is.
  if (b.size() < sizeof(TJamHeaderInfo)) return;
  Zero(b, offsetof(TJamHeaderInfo, DateCreated), 4);
  size_t at = sizeof(TJamHeaderInfo);
  // Comparing four bytes takes in the literal's closing NUL. Each header is followed by its
  // subfields and then by the next header, so the walk needs SubfieldLen to find its way; it stops
  // at the first place without the signature, and what lies behind stays unmasked.
  while (at + sizeof(TJamMsgHeader) <= b.size() && std::memcmp(b.data() + at, "JAM", 4) == 0) {
    Zero(b, at + offsetof(TJamMsgHeader, DateProcessed), 4);
    uint32_t sub = 0;
    std::memcpy(&sub, b.data() + at + offsetof(TJamMsgHeader, SubfieldLen), 4);
    at += sizeof(TJamMsgHeader) + sub;
  }
}

// The date the packet was made, year to second.
void MaskPacket(std::string& b) {
  if (b.size() < sizeof(TPktHeader)) return;
  uint16_t version = 0;
  std::memcpy(&version, b.data() + offsetof(TPktHeader, PktVer), 2);
  // Only packets of version 2 are masked; others are compared byte for byte.
  if (version != 2) return;
  // Clears everything from Year up to Baud, so it relies on the date and time fields lying between
  // these two in TPktHeader.
  Zero(b, offsetof(TPktHeader, Year), offsetof(TPktHeader, Baud) - offsetof(TPktHeader, Year));
}

// The forwarding journal as the link packets of its last commit: the
// commit and save numbers count the commits (the bases are given back, with
// a commit, by the clock), and which slot holds the last one follows from
// their number; a journal of one commit and one of two slots that name the
// same packets are the same.
void MaskForwardJournal(std::string& b) {
  TForwardCommit commit;
  // A journal without a readable commit keeps its bytes and is compared as they are.
  if (!ReadForwardCommit(b, &commit)) return;
  // The text still has the packets' real names; MaskedOutputs puts the aliases in afterwards.
  std::string text = "forwarding journal, last commit:";
  for (const TForwardPacketRec& p : commit.Packets)
    text += " " + p.Name.Str() + (p.Finished ? " finished " : " open ") + std::to_string(p.Size);
  b = text;
}

// True for eight hex digits and ".pkt", such as "0a1b2c3d.pkt".
bool TimeName(const std::string& rel) {
  std::string stem = fs::path(rel).stem().string();
  return Ext(rel) == ".pkt" && stem.size() == 8 &&
         std::all_of(stem.begin(), stem.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Any letter may stand before "lo": ".flo" and ".clo" both match, in either case.
bool FlowFile(const std::string& rel) {
  std::string e = Ext(rel);
  return e.size() == 4 && e.compare(2, 2, "lo") == 0;
}

// Goes on behind the inserted text, so a replacement that contains from is not replaced again.
void ReplaceAllIn(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

// The keys are relative to root, so that runs can be matched by name. A path may be a file or a
// directory; one that does not exist adds nothing and shows up as missing or extra when compared.
std::map<std::string, std::string> MaskedOutputs(const std::string& root,
                                                 const std::vector<std::string>& paths) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const std::string& p : paths) {
    std::vector<fs::path> found;
    if (fs::is_regular_file(p, ec)) found.push_back(p);
    else if (fs::is_directory(p, ec))
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) found.push_back(e.path());
    for (const fs::path& f : found) files[fs::relative(f, root, ec).string()] = ReadBytes(f.string());
  }
  // Packets named after the time of day: by their order in each directory.
  std::map<std::string, std::vector<std::string>> by_dir;
  for (const auto& [rel, bytes] : files)
    if (TimeName(rel)) by_dir[fs::path(rel).parent_path().string()].push_back(rel);
  std::vector<std::pair<std::string, std::string>> renames;  // stems
  std::map<std::string, std::string> masked;
  for (auto& [dir, names] : by_dir) {
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
      // The numbers start again in each directory: "out/0a1b2c3d.pkt" and "out/0a1b2c40.pkt"
      // become "out/#pkt0.pkt" and "out/#pkt1.pkt".
      std::string alias = "#pkt" + std::to_string(i);
      renames.emplace_back(fs::path(names[i]).stem().string(), alias);
      masked[(fs::path(dir) / (alias + ".pkt")).string()] = files[names[i]];
      files.erase(names[i]);
    }
  }
  for (auto& [rel, bytes] : files) masked[rel] = std::move(bytes);
  // Runs only when all renames are known, because a flow file or the journal may name a packet of
  // any directory.
  for (auto& [rel, bytes] : masked) {
    std::string e = Ext(rel);
    if (fs::path(rel).filename() == "echofwd.dat") {
      // The journal must become text first, as the aliases differ in length from the stems they
      // replace and would shift the fields of the binary form.
      MaskForwardJournal(bytes);
      for (const auto& [from, to] : renames) ReplaceAllIn(bytes, from, to);
    }
    if (e == ".jhr") MaskJhr(bytes);
    else if (e == ".pkt") MaskPacket(bytes);
    else if (FlowFile(rel))
      for (const auto& [from, to] : renames) ReplaceAllIn(bytes, from, to);
  }
  return masked;
}

namespace {

// How two sets of outputs differ, empty when they do not.
std::string Differences(const std::map<std::string, std::string>& want,
                        const std::map<std::string, std::string>& got) {
  std::string diff;
  int shown = 0;
  // Counts every difference but writes out only the first eight: with 11, the last line says "3
  // more".
  auto note = [&](const std::string& s) {
    if (++shown <= 8) diff += "\n      " + s;
  };
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      note("missing: " + name);
    } else if (it->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      // When one file is the beginning of the other, at is the length of the shorter one.
      note("differs: " + name + " at byte " + std::to_string(at) + " (sizes " +
           std::to_string(bytes.size()) + ", " + std::to_string(it->second.size()) + ")");
    }
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) note("extra: " + name);
  if (shown > 8) diff += "\n      ... " + std::to_string(shown - 8) + " more";
  return diff;
}

// The side's outputs after a run of exe (with the toss's threads set when
// threads is 0 or more), or false (with a note).
bool RunWith(TSide& side, const std::string& exe, std::map<std::string, std::string>* out,
             std::string* note, int threads = -1) {
  if (side.Prepare && !side.Prepare(note)) return false;
  // Comes after Prepare, so the number still stands if Prepare writes the settings anew. The comma
  // sets the note and then returns false.
  if (threads >= 0 && !SetTossThreads(side.TossIni, threads)) return *note = "cannot set the threads", false;
  std::vector<std::string> argv = side.Argv;
  // Only the program is exchanged, in a copy; the arguments stay and the side keeps its own
  // command.
  argv[0] = exe;
  TMeasuredRun run = RunMeasured(argv, side.WorkDir, side.OutputFile, side.TimeoutSeconds);
  if (run.ExitCode != 0) return *note = "exit code " + std::to_string(run.ExitCode), false;
  if (side.Check) {
    std::string check_note;
    TOutcome outcome = side.Check(run, &check_note);
    // Stricter than the outcome alone: a check that passes but leaves a note counts as a failure
    // here.
    if (outcome != TOutcome::kOk || !check_note.empty())
      return *note = check_note.empty() ? "its check failed" : check_note, false;
  }
  *out = MaskedOutputs(side.WorkDir, side.Outputs);
  // Two runs that wrote nothing would compare as the same, so no output is an error.
  if (out->empty()) return *note = "wrote none of its outputs", false;
  return true;
}

}  // namespace

int RunSameChecks(std::vector<std::unique_ptr<TBenchCase>>& cases, const std::string& only,
                  const std::string& old_exe, const std::string& new_exe) {
  int bad = 0;
  for (auto& c : cases) {
    std::string name = c->Name + " " + c->SizeText;
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    std::vector<TSide*> sides;
    // The reference side is run with the two given programs as well, so it should name Outputs
    // only when its arguments are meant for Kelvo.
    for (TSide* s : {c->Kelvo.get(), c->Ref.get()})
      if (s && !s->Outputs.empty() && !s->Argv.empty()) sides.push_back(s);
    if (sides.empty()) continue;
    std::string note;
    if (c->Setup && !c->Setup(&note)) {
      std::printf("%-48s cannot set up: %s\n", name.c_str(), note.c_str());
      ++bad;
      continue;
    }
    for (TSide* s : sides) {
      std::map<std::string, std::string> before, after;
      std::string label = name + " (" + s->Label + ")";
      // The second run starts only if the first succeeded, so note tells about the run that
      // failed.
      if (!RunWith(*s, old_exe, &before, &note) || !RunWith(*s, new_exe, &after, &note)) {
        std::printf("%-48s cannot run: %s\n", label.c_str(), note.c_str());
        ++bad;
        continue;
      }
      std::string diff = Differences(before, after);
      int64_t bytes = 0;
      for (const auto& [n, b] : after) bytes += static_cast<int64_t>(b.size());
      std::printf("%-48s %s (%zu files, %lld bytes)%s\n", label.c_str(),
                  diff.empty() ? "same" : "DIFFERENT", after.size(), static_cast<long long>(bytes),
                  diff.c_str());
      // Shows each result once it is known, even when stdout is a pipe or a file.
      std::fflush(stdout);
      if (!diff.empty()) ++bad;
    }
  }
  return bad;
}

}  // namespace kelvo::bench

namespace kelvo::bench {

int RunSameThreadChecks(std::vector<std::unique_ptr<TBenchCase>>& cases, const std::string& only,
                        const std::string& exe, int threads) {
  int bad = 0;
  for (auto& c : cases) {
    std::string name = c->Name + " " + c->SizeText;
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    TSide* s = c->Kelvo.get();
    // Only sides with a TossIni can have their threads set; the other cases are passed over
    // without a line.
    if (!s || s->TossIni.empty() || s->Outputs.empty()) continue;
    std::string note;
    if (c->Setup && !c->Setup(&note)) {
      std::printf("%-48s cannot set up: %s\n", name.c_str(), note.c_str());
      ++bad;
      continue;
    }
    std::map<std::string, std::string> one, many;
    std::string label = name + " (1 and " + std::to_string(threads) + " threads)";
    // The run with one thread is the measure: "missing" names a file that only it wrote, "extra"
    // one that only the other run wrote.
    if (!RunWith(*s, exe, &one, &note, 1) || !RunWith(*s, exe, &many, &note, threads)) {
      std::printf("%-48s cannot run: %s\n", label.c_str(), note.c_str());
      ++bad;
      continue;
    }
    std::string diff = Differences(one, many);
    std::printf("%-48s %s (%zu files)%s\n", label.c_str(), diff.empty() ? "same" : "DIFFERENT",
                many.size(), diff.c_str());
    std::fflush(stdout);
    if (!diff.empty()) ++bad;
  }
  return bad;
}

}  // namespace kelvo::bench
