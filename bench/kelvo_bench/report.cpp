/*
 * Formats the finished cases as one text: the table, the notes, the targets, the cost of
 * forwarding and the scaling. FormatReport goes over the cases anew for these sections, and their
 * order matters: a group heading is written where the group changes, and the scaling compares a
 * case with an earlier one of the same name. Sides without a usable result show as "-" or a word
 * in the table and are left out of the targets. The targets' pass also adds to the target lines
 * that the cases hold, so those keep their counts after the call.
 */
#include "report.h"

#include <cstdio>
#include <map>

namespace kelvo::bench {
namespace {

// format must hold exactly one conversion, for a double; text around it is kept, up to 63
// characters in all.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Text longer than the column is returned whole: the row shifts, but nothing is cut.
std::string Pad(std::string s, size_t width, bool right = true) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// An outcome of kOk without runs does not pass, so callers that ask this first take a median or a
// peak only where there is a run.
bool Ok(const TSideResult& r) { return r.Outcome == TOutcome::kOk && !r.Runs.empty(); }

// A null side means that the case has no such side.
std::string TimeCell(const TSide* side, const TSideResult& r) {
  if (!side) return "-";
  switch (r.Outcome) {
    case TOutcome::kOk: return r.Runs.empty() ? "-" : Fmt("%.3f", r.MedianSeconds());
    case TOutcome::kNotBuilt: return "not built yet";
    case TOutcome::kFailed: return "failed";
    case TOutcome::kNone: return "-";
  }
  return "-";
}

std::string Mb(const TSideResult& r) { return Ok(r) ? Fmt("%.1f", r.PeakKiB() / 1024.0) : "-"; }

// Below 1 means that a was faster: 0.5 s against 2 s gives "0.25". A median of zero in b gives "-"
// instead of a division by zero.
std::string Ratio(const TSideResult& a, const TSideResult& b) {
  if (!Ok(a) || !Ok(b) || b.MedianSeconds() <= 0) return "-";
  return Fmt("%.2f", a.MedianSeconds() / b.MedianSeconds());
}

// Works from the right, so an inserted comma does not move the places still to come: 1234567
// becomes 1234,567 and then 1,234,567.
std::string Thousands(int64_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

}  // namespace

std::string FormatReport(const std::vector<std::unique_ptr<TBenchCase>>& cases,
                         const std::string& header) {
  std::string out = header + "\n\n";
  const size_t w_case = 40;
  out += Pad("case", w_case, false) + Pad("size", 12) + Pad("Kelvo s", 14) + "  " +
         Pad("reference", 11, false) + Pad("ref s", 10) + Pad("ratio", 8) + Pad("floor s", 9) +
         Pad("K/floor", 9) + Pad("msgs/s", 11) + Pad("K peak MB", 11) + Pad("ref MB", 8) + "\n";
  // Repeats the column widths of the heading, which the rows below use as well; a changed width
  // has to change in all three.
  out += std::string(w_case + 12 + 14 + 2 + 11 + 10 + 8 + 9 + 9 + 11 + 11 + 8, '-') + "\n";
  std::string group;
  std::string notes;
  for (const auto& c : cases) {
    // Compares with the row before only, so cases of one group must stand together or its heading
    // is printed again.
    if (c->Group != group) {
      group = c->Group;
      out += "[" + group + "]\n";
    }
    // Without a reference the floor takes its place in the label, time, ratio and memory columns.
    // The "floor s" column then shows "-" so that the same time is not printed twice.
    std::string ref_label = c->Ref ? c->Ref->Label : c->Floor ? "floor" : "-";
    const TSideResult& ref = c->Ref ? c->RefResult : c->FloorResult;
    std::string ref_time = c->Ref ? TimeCell(c->Ref.get(), c->RefResult)
                                  : TimeCell(c->Floor.get(), c->FloorResult);
    std::string rate = Ok(c->KelvoResult) && c->KelvoResult.MedianSeconds() > 0
                           ? Thousands(static_cast<int64_t>(c->Size / c->KelvoResult.MedianSeconds()))
                           : "-";
    out += Pad(c->Name, w_case, false) + Pad(c->SizeText, 12) +
           Pad(TimeCell(c->Kelvo.get(), c->KelvoResult), 14) + "  " + Pad(ref_label, 11, false) +
           Pad(ref_time, 10) + Pad(Ratio(c->KelvoResult, ref), 8) +
           Pad(c->Floor && c->Ref ? TimeCell(c->Floor.get(), c->FloorResult) : "-", 9) +
           Pad(c->Floor ? Ratio(c->KelvoResult, c->FloorResult) : "-", 9) + Pad(rate, 11) +
           Pad(Mb(c->KelvoResult), 11) + Pad(Mb(ref), 8) + "\n";
    for (auto [label, r] : {std::pair{"Kelvo", &c->KelvoResult}, std::pair{"reference", &c->RefResult},
                            std::pair{"floor", &c->FloorResult}}) {
      // A side that is not built already says so in its time cell, so its note is dropped.
      if (!r->Note.empty() && r->Outcome != TOutcome::kNotBuilt)
        notes += "  " + c->Name + " " + c->SizeText + ", " + label + ": " + r->Note + "\n";
    }
  }
  if (!notes.empty()) out += "\nNotes:\n" + notes;

  // Targets.
  TTarget cm{"toss at most 0.2 of crashmail's time"}, fl{"toss within 5x the floor"},
      hub{"hub toss within 5x the floor"},
      ring{"full ring at most 10% more per message"},
      link{"LinkMessages at most 2.2x per doubling"},
      toss_mem{"toss peak memory under 64 MB"}, pack_mem{"pack peak memory under 64 MB"},
      pack_fl{"pack within 8x the floor"},
      link_mem{"link peak memory under 64 MB + 32 bytes per message"},
      export_mem{"export peak memory under 64 MB"}, export_fl{"export within 4x the floor"};
  for (const auto& c : cases) {
    std::string id = c->Name + " " + c->SizeText;
    const TSideResult& k = c->KelvoResult;
    // A case whose Kelvo side gave no result counts neither for nor against a target.
    if (!Ok(k)) continue;
    double kt = k.MedianSeconds();
    double kmb = k.PeakKiB() / 1024.0;
    // The leaf's row is there to show what a toss costs that forwards
    // nothing; the targets are of the tosses that forward.
    const bool toss = c->Group == "toss";
    if (toss || c->Group == "hub") {
      // The limits are checked on the unrounded times, while the printed ratio has two decimals.
      // Against a reference of 10 s, a toss of 2.01 s prints 0.20 and still fails.
      if (toss && Ok(c->RefResult))
        cm.Add(kt <= 0.2 * c->RefResult.MedianSeconds(), id + " " + Ratio(k, c->RefResult));
      if (Ok(c->FloorResult))
        (toss ? fl : hub).Add(kt <= 5 * c->FloorResult.MedianSeconds(), id + " " + Ratio(k, c->FloorResult));
      toss_mem.Add(kmb < 64, id + Fmt(" %.1f MB", kmb));
    }
    if (c->Group == "dupes" && Ok(c->RefResult))
      ring.Add(kt <= 1.10 * c->RefResult.MedianSeconds(), id + " " + Ratio(k, c->RefResult));
    if (c->Group == "export") {
      export_mem.Add(kmb < 64, id + Fmt(" %.1f MB", kmb));
      if (Ok(c->FloorResult)) export_fl.Add(kt <= 4 * c->FloorResult.MedianSeconds(), id + " " + Ratio(k, c->FloorResult));
    }
    // rfind from position 0 tests whether the name begins with "pack".
    if (c->Group == "maintenance" && c->Name.rfind("pack", 0) == 0) {
      pack_mem.Add(kmb < 64, id + Fmt(" %.1f MB", kmb));
      if (Ok(c->FloorResult)) pack_fl.Add(kt <= 8 * c->FloorResult.MedianSeconds(), id + " " + Ratio(k, c->FloorResult));
    }
    if (c->Group == "maintenance" && c->Name == "link, one base") {
      if (Ok(c->RefResult)) link.Add(kt <= 2.2 * c->RefResult.MedianSeconds(), id + " " + Ratio(k, c->RefResult));
      // The limit grows with the base: 1,000,000 messages add 30.5 MB to the 64.
      link_mem.Add(kmb < 64 + c->Size * 32.0 / 1048576, id + Fmt(" %.1f MB", kmb));
    }
    // A case can bring a target of its own, always measured against its reference; these lines are
    // printed after the shared ones.
    if (c->Target && Ok(c->RefResult)) {
      TTarget& t = c->Target->Line;
      t.Add(kt <= c->Target->MaxRatio * c->RefResult.MedianSeconds(), id + " " + Ratio(k, c->RefResult));
    }
  }
  out += "\nTargets:\n";
  std::vector<TTarget*> lines = {&cm, &fl, &hub, &ring, &link, &toss_mem, &pack_mem, &pack_fl,
                                 &link_mem, &export_mem, &export_fl};
  for (const auto& c : cases)
    if (c->Target) lines.push_back(&c->Target->Line);
  for (TTarget* t : lines) {
    // A target that no case added to is "not measured" and does not pass as holding. The detail is
    // printed only when something failed.
    std::string verdict = t->Holds + t->Fails == 0 ? "not measured"
                          : t->Fails == 0          ? "holds (" + std::to_string(t->Holds) + " of " + std::to_string(t->Holds) + ")"
                                          : "DOES NOT HOLD in " + std::to_string(t->Fails) + " of " +
                                                std::to_string(t->Holds + t->Fails) + ": " + t->Detail;
    out += "  " + Pad(t->Text, 54, false) + verdict + "\n";
  }

  // What forwarding costs: the time a message and the copies a message of
  // the tosses whose result line counts the copies written.
  std::string fwd;
  for (const auto& c : cases) {
    if (!c->Copies || !Ok(c->KelvoResult) || c->Size <= 0) continue;
    // 2 s for 100,000 messages are 20 us a message. The test of Size above keeps the division from
    // zero.
    double us = c->KelvoResult.MedianSeconds() * 1e6 / static_cast<double>(c->Size);
    double per = static_cast<double>(*c->Copies) / static_cast<double>(c->Size);
    fwd += "  " + Pad(c->Name + " " + c->SizeText, w_case + 12, false) + Fmt("%6.1f us a message, ", us) +
           Fmt("%5.2f copies a message", per) +
           (Ok(c->FloorResult) ? Fmt(", the floor %.1f us", c->FloorResult.MedianSeconds() * 1e6 / static_cast<double>(c->Size)) : "") +
           "\n";
  }
  if (!fwd.empty()) out += "\nForwarding (Kelvo):\n" + fwd;

  // Scaling: a case against the same case at a smaller size (toss and
  // export rows of one name), and the maintenance rows against their half
  // size reference.
  out += "\nScaling (time ratio next to size ratio):\n";
  std::map<std::string, const TBenchCase*> previous;
  for (const auto& c : cases) {
    if (!Ok(c->KelvoResult)) continue;
    if (c->Group == "maintenance") {
      if (Ok(c->RefResult))
        out += "  " + Pad(c->Name, w_case, false) + " half -> " + c->SizeText + ": time x" +
               Ratio(c->KelvoResult, c->RefResult) + ", size x2.00\n";
      continue;
    }
    auto it = previous.find(c->Name);
    if (it != previous.end()) {
      const TBenchCase* p = it->second;
      out += "  " + Pad(c->Name, w_case, false) + " " + p->SizeText + " -> " + c->SizeText +
             ": time x" + Ratio(c->KelvoResult, p->KelvoResult) + ", size x" +
             Fmt("%.2f", static_cast<double>(c->Size) / static_cast<double>(p->Size)) + "\n";
    }
    // Replaces the smaller size, so three sizes of one name give two lines, each against the size
    // before. A size without a result never gets here, and the next one is compared with the last
    // that had one.
    previous[c->Name] = c.get();
  }
  return out;
}

}  // namespace kelvo::bench
