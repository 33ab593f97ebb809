/*
 * Goes through the records of the file base list and compares the listing files of each named base
 * with one another. CheckListing looks first at the link file and at the traces of a stopped pack,
 * and goes no further while a commit marker is there. After that .dir is the measure: its entries
 * say where descriptions must lie in .des and which checksums .dfx must hold. DfxOf works out
 * those checksums for both the comparison and RebuildDfx, so a mended file passes by the same rule
 * that failed it. RebuildDfx reads .dir again under its lock instead of using the entries read
 * earlier.
 */
#include "check_listings.h"

#include <cstring>
#include <memory>
#include <vector>

#include "check_records.h"
#include "check_staging.h"
#include "common/file_access.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "filebase/listing_replace.h"

namespace kelvo::data_tool {

namespace {

// The ".dfx" that belongs to these ".dir" entries.
std::vector<uint64_t> DfxOf(const std::vector<TFileListRec>& entries) {
  // One value for each entry, in the same order, because .dfx is matched to .dir by position
  // alone. A deleted entry keeps its place with DfxEmpty; leaving it out would shift every later
  // value by one.
  std::vector<uint64_t> values;
  values.reserve(entries.size());
  for (const TFileListRec& e : entries) {
    values.push_back((e.Flags & flfDeleted) ? DfxEmpty : FileNameCrc(e.FileName.Str()));
  }
  return values;
}

// The entries whose description lines do not lie whole inside ".des".
std::vector<std::string> DescriptionsOutside(const std::vector<TFileListRec>& entries,
                                             const std::string& des) {
  // The lines of a description follow one another from DescPtr, each a length byte and then that
  // many characters. Deleted entries and those without lines have nothing to look up.
  std::vector<std::string> names;
  for (const TFileListRec& e : entries) {
    if ((e.Flags & flfDeleted) || e.DescLines == 0) continue;
    uint64_t at = e.DescPtr;
    // Steps over one line at a time and stops as soon as the position is past the end. With 10
    // bytes in .des, DescPtr 4 and a length byte of 5, the walk ends at 4 + 1 + 5 = 10, which is
    // still inside; a length of 6 gives 11, outside.
    for (int line = 0; line < e.DescLines && at <= des.size(); ++line) {
      // A line that would begin exactly at the end has no length byte to read, so the position is
      // set one past the end, which counts as outside. The cast keeps lengths above 127 from
      // turning negative where char is signed.
      at = at < des.size() ? at + 1 + static_cast<uint8_t>(des[at]) : des.size() + 1;
    }
    if (at > des.size()) names.push_back(e.FileName.Str());
  }
  return names;
}

// Three names give "a, b and c"; seven give "a, b, c, d, e and 2 more", as the fifth is not the
// last of the list and so gets a comma.
std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < 5; ++i) {
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  if (names.size() > 5) out += " and " + IntToStr(static_cast<int64_t>(names.size() - 5)) + " more";
  return out;
}

// Makes ".dfx" anew from ".dir", with ".dir" locked as the pack locks it, so
// that no writer adds an entry in between. The values are written in place,
// as every writer of the listing writes them.
bool RebuildDfx(const std::string& dir_name, const std::string& dfx_name, std::string* done) {
  Env* env = CurrentEnv();
  OpenOptions options;
  options.lock = Lock::kExclusive;
  std::unique_ptr<File> dir;
  // Starts as locked so that the loop is entered. Only a lock held by someone else is tried again;
  // another error ends the loop at once.
  int rc = kIoLocked;
  for (int attempt = 0; attempt < FileRetries && rc == kIoLocked; ++attempt) {
    rc = env->OpenFile(dir_name, options, &dir);
    if (rc == kIoLocked) env->SleepMillis(FileRetryDelay);
  }
  if (rc != kIoOk) {
    *done = rc == kIoLocked ? "the listing is in use" : "cannot open .dir (code " + IntToStr(rc) + ")";
    return false;
  }
  int64_t size = 0;
  std::string bytes;
  size_t got = 0;
  rc = dir->Size(&size);
  if (rc == kIoOk) {
    bytes.resize(static_cast<size_t>(size));
    rc = dir->Read(bytes.data(), bytes.size(), &got);
  }
  // Counts whole records of what was really read, so a torn entry at the end of .dir gets no
  // value.
  std::vector<TFileListRec> entries(got / sizeof(TFileListRec));
  if (!entries.empty()) std::memcpy(static_cast<void*>(entries.data()), bytes.data(), entries.size() * sizeof(TFileListRec));
  std::vector<uint64_t> values = DfxOf(entries);
  std::unique_ptr<File> dfx;
  OpenOptions write;
  write.access = Access::kReadWrite;
  write.create = true;
  size_t wrote = 0;
  // From here each step runs only while rc is still good, so a .dir that could not be read leaves
  // .dfx unopened and untouched.
  if (rc == kIoOk) rc = env->OpenFile(dfx_name, write, &dfx);
  if (rc == kIoOk && !values.empty()) rc = dfx->Write(values.data(), values.size() * 8, &wrote);
  // Cuts off what an older, longer .dfx held past the new values: with 8 entries the file ends at
  // 64 bytes, even if it had 80 before.
  if (rc == kIoOk) rc = dfx->Truncate(static_cast<int64_t>(values.size()) * 8);
  if (rc == kIoOk) rc = dfx->Sync();
  // The file is closed after a failure too, but the first error is the one that is kept for the
  // message.
  if (dfx) {
    int close_rc = dfx->Close();
    if (rc == kIoOk) rc = close_rc;
  }
  // The lock on .dir is held until .dfx is written and closed; letting go earlier would let a
  // writer add an entry that the new values lack.
  dir->Close();
  if (rc != kIoOk) {
    *done = "writing .dfx failed (code " + IntToStr(rc) + ")";
    return false;
  }
  *done = "made .dfx anew from .dir (" + IntToStr(static_cast<int64_t>(values.size())) + " values)";
  return true;
}

void CheckListing(TCheckTree& tree, TCheckReport& report, const TFileBaseRec& base,
                  const std::set<int32_t>& nodes, bool fix) {
  CheckLinkFile(tree, report, FileBaseListName(base, ".lnk"), nodes);
  const std::string listing = FileBaseListName(base, "");
  CheckReplacement(tree, report, listing, kListingReplaceSet);
  // The three files are out of step until the next run finishes the pack.
  if (tree.IsFile(CommitMarkerName(listing, kListingReplaceSet))) return;
  const std::string dir = tree.Locate(report, FileBaseListName(base, ".dir"));
  const std::string des = tree.Locate(report, FileBaseListName(base, ".des"));
  std::string dfx = tree.Locate(report, FileBaseListName(base, ".dfx"));
  if (dir.empty()) {
    // A base without any listing is no problem, nor are empty companions. Only data in .des or
    // .dfx shows that a .dir has been lost.
    if (tree.Size(des) > 0 || tree.Size(dfx) > 0) {
      report.Add(FileBaseListName(base, ".dir"), "missing while the base's .des or .dfx holds data");
    }
    return;
  }
  std::string size_problem = RecordSizeProblem(tree.Size(dir), sizeof(TFileListRec), "entries");
  if (!size_problem.empty()) report.Add(dir, size_problem);
  std::vector<TFileListRec> entries = ReadRecords<TFileListRec>(dir);

  std::string des_bytes;
  // Without a .des the bytes stay empty, so every live entry with description lines is named as
  // lying outside.
  if (!des.empty()) ReadPlainFile(des, &des_bytes);
  std::vector<std::string> outside = DescriptionsOutside(entries, des_bytes);
  if (!outside.empty()) {
    report.Add(des.empty() ? FileBaseListName(base, ".des") : des,
               "descriptions of " + NameList(outside) + " lie outside .des (" +
                   IntToStr(static_cast<int64_t>(des_bytes.size())) + " bytes)");
  }

  const std::vector<uint64_t> want = DfxOf(entries);
  std::string problem;
  if (dfx.empty()) {
    // A missing .dfx matters only when .dir has entries; an empty listing needs no checksums.
    if (!entries.empty()) problem = "missing: the name checksums of " + IntToStr(static_cast<int64_t>(entries.size())) + " entries";
  } else {
    std::vector<uint64_t> have = ReadRecords<uint64_t>(dfx);
    int64_t differ = 0;
    // Compares only the positions that both have; a difference in length is caught by the next
    // test.
    for (size_t i = 0; i < have.size() && i < want.size(); ++i) differ += have[i] != want[i];
    // The remainder is tested apart from the counts, since a few stray bytes after the last whole
    // value need not change the number of values read.
    if (have.size() != want.size() || differ > 0 || tree.Size(dfx) % 8 != 0) {
      problem = "out of step with .dir: " + IntToStr(tree.Size(dfx)) + " bytes for " +
                IntToStr(static_cast<int64_t>(want.size())) + " entries";
      if (differ > 0) {
        problem += ", " + IntToStr(differ) + (differ == 1 ? " value differs" : " values differ") +
                   " from the names of .dir";
      }
    }
  }
  if (problem.empty()) return;
  // Locate found no file, so the name is built from the record, for the report and for the file
  // that the mending creates.
  if (dfx.empty()) dfx = FileBaseListName(base, ".dfx");
  if (!fix) {
    report.Add(dfx, problem, TMend::kMendable);
    return;
  }
  std::string done;
  bool ok = RebuildDfx(dir, dfx, &done);
  report.Add(dfx, problem, ok ? TMend::kMended : TMend::kFailed, done);
}

}  // namespace

void CheckListings(TCheckTree& tree, TCheckReport& report, const std::set<int32_t>& nodes, bool fix) {
  for (const TFileBaseRec& base : ReadRecords<TFileBaseRec>(FileBasesFileName())) {
    // A record without a file name has no listing to look for.
    if (base.FileName.Length() == 0) continue;
    CheckListing(tree, report, base, nodes, fix);
  }
}

}  // namespace kelvo::data_tool
