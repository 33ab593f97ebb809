/*
 * Gathers the findings of all checks in the order they were added and prints them as a table with
 * a summary line. Table takes the column width from the names as Shown shortens them, then goes
 * through the findings again to print each and count it by its mend state. RecordSizeProblem and
 * NumberList give the checks common wording for their problems.
 */
#include "check_report.h"

#include <algorithm>
#include <set>

#include "common/strings.h"

namespace kelvo::data_tool {

namespace {

// Names under the tree are shown from its root.
std::string Shown(const std::string& name, const std::string& root) {
  // With the root "/bbs/", "/bbs/data/x.dat" is shown as "data/x.dat". The root is cut off as
  // plain text, so without its last slash the shown name would begin with one. The root itself is
  // longer than nothing left to show, so it stays whole.
  if (!root.empty() && name.size() > root.size() && name.compare(0, root.size(), root) == 0) {
    return name.substr(root.size());
  }
  return name;
}

std::string MendText(const TFinding& f) {
  switch (f.Mend) {
    case TMend::kNone: return "";
    case TMend::kMendable: return "  [--fix mends it]";
    case TMend::kMended: return "  [mended: " + f.Done + "]";
    case TMend::kFailed: return "  [not mended: " + f.Done + "]";
  }
  return "";
}

// One very long path would otherwise push the problems of every row far to the right.
constexpr size_t kMaxFileColumn = 40;

}  // namespace

void TCheckReport::Add(const std::string& file, const std::string& problem, TMend mend,
                       const std::string& done) {
  Items.push_back(TFinding{file, problem, mend, done});
}

// A finding that --fix could mend, or failed to mend, still counts.
int TCheckReport::Remaining() const {
  int n = 0;
  for (const TFinding& f : Items) n += f.Mend != TMend::kMended;
  return n;
}

std::string TCheckReport::Table(const std::string& root) const {
  if (Items.empty()) return "No problems found.\n";
  // The width of the heading "FILE", which is the least the column can have.
  size_t width = 4;
  for (const TFinding& f : Items) width = std::max(width, Shown(f.File, root).size());
  width = std::min(width, kMaxFileColumn);
  std::string out = PadRight("FILE", width, ' ') + "  PROBLEM\n";
  std::set<std::string> files;
  int mendable = 0, mended = 0, failed = 0;
  for (const TFinding& f : Items) {
    std::string file = Shown(f.File, root);
    // Counted by full name, so several problems of one file make one file in the summary.
    files.insert(f.File);
    // A long name takes its own line; the problem goes under the column.
    if (file.size() > width) {
      out += file + "\n" + std::string(width, ' ');
    } else {
      out += PadRight(file, width, ' ');
    }
    out += "  " + f.Problem + MendText(f) + "\n";
    mendable += f.Mend == TMend::kMendable;
    mended += f.Mend == TMend::kMended;
    failed += f.Mend == TMend::kFailed;
  }
  out += "\n" + IntToStr(static_cast<int64_t>(Items.size())) +
         (Items.size() == 1 ? " problem in " : " problems in ") +
         IntToStr(static_cast<int64_t>(files.size())) + (files.size() == 1 ? " file" : " files");
  // Findings that nothing can mend appear only in the total: three findings in two files, one of
  // them mended, end as "3 problems in 2 files; 1 mended."
  if (mendable > 0) out += "; " + IntToStr(mendable) + " can be mended with --fix";
  if (mended > 0) out += "; " + IntToStr(mended) + " mended";
  if (failed > 0) out += "; " + IntToStr(failed) + " could not be mended";
  out += ".\n";
  return out;
}

std::string RecordSizeProblem(int64_t size, int64_t rec_size, const char* what) {
  // A size below zero stands for no file and is left to the caller. For 10 bytes and 4-byte
  // records the remainder is 2, which the message names.
  if (size < 0 || size % rec_size == 0) return "";
  return IntToStr(size) + " bytes: not a whole number of " + IntToStr(rec_size) + "-byte " +
         what + " (" + IntToStr(size % rec_size) + " bytes after the last whole one)";
}

std::string NumberList(const std::vector<int64_t>& numbers, const char* prefix) {
  std::string out;
  constexpr size_t kShown = 5;
  for (size_t i = 0; i < numbers.size() && i < kShown; ++i) {
    // "and" comes only before the true last number: five numbers end in "4 and 5", while seven
    // read "1, 2, 3, 4, 5 and 2 more".
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += prefix + IntToStr(numbers[i]);
  }
  if (numbers.size() > kShown) {
    out += " and " + IntToStr(static_cast<int64_t>(numbers.size() - kShown)) + " more";
  }
  return out;
}

}  // namespace kelvo::data_tool
