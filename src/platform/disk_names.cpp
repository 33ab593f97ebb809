/*
 * Finds names regardless of ASCII case through a map from each folded name to positions in names_.
 * Assign builds the map, and Add and Remove keep both sides in step. Find only answers that a name
 * is ambiguous; NoteAmbiguousName records it in a set shared by the whole process, which
 * CreationRefused consults.
 */
#include "platform/disk_names.h"

#include <algorithm>
#include <set>

#include "platform/env.h"

namespace kelvo {

namespace {

AmbiguousNameReport g_report = nullptr;

std::set<std::string>& AmbiguousNames() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

std::string FoldCase(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    // Other bytes, such as those of UTF-8 letters, stay as they are, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int DirIndex::Read(const std::string& dir) {
  std::vector<std::string> names;
  int rc = CurrentEnv()->ListNames(dir, &names);
  if (rc != kIoOk) names.clear();
  Assign(std::move(names));
  return rc;
}

void DirIndex::Assign(std::vector<std::string> names) {
  names_ = std::move(names);
  folded_.clear();
  folded_.reserve(names_.size());
  for (uint32_t i = 0; i < names_.size(); ++i) folded_[FoldCase(names_[i])].push_back(i);
}

void DirIndex::Add(const std::string& name) {
  std::vector<uint32_t>& at = folded_[FoldCase(name)];
  for (uint32_t i : at) {
    if (names_[i] == name) return;
  }
  at.push_back(static_cast<uint32_t>(names_.size()));
  names_.push_back(name);
}

void DirIndex::Remove(const std::string& name) {
  auto it = folded_.find(FoldCase(name));
  if (it == folded_.end()) return;
  std::vector<uint32_t>& at = it->second;
  auto pos = std::find_if(at.begin(), at.end(), [&](uint32_t i) { return names_[i] == name; });
  if (pos == at.end()) return;
  const uint32_t gone = *pos;
  at.erase(pos);
  // An empty list left in the map would make Find answer kAmbiguous instead of kMissing.
  if (at.empty()) folded_.erase(it);
  // The last name moves into the place of the one gone.
  const uint32_t last = static_cast<uint32_t>(names_.size() - 1);
  // With names a, b, c, removing a puts c at 0, so c's position changes from 2 to 0 first, while
  // names_[last] still gives its key.
  if (gone != last) {
    for (uint32_t& i : folded_[FoldCase(names_[last])]) {
      if (i == last) i = gone;
    }
    names_[gone] = std::move(names_[last]);
  }
  names_.pop_back();
}

NameMatch DirIndex::Find(std::string_view file, std::string* on_disk,
                         std::vector<std::string>* spellings) const {
  auto it = folded_.find(FoldCase(file));
  if (it == folded_.end()) return NameMatch::kMissing;
  const std::vector<uint32_t>& at = it->second;
  // Exact spellings go first: with A.ZIP and a.Zip on disk, A.ZIP is kExact but a.zip is
  // kAmbiguous.
  for (uint32_t i : at) {
    if (names_[i] == file) {
      if (on_disk) *on_disk = names_[i];
      return NameMatch::kExact;
    }
  }
  if (at.size() == 1) {
    if (on_disk) *on_disk = names_[at[0]];
    return NameMatch::kOtherCase;
  }
  if (spellings) {
    spellings->clear();
    for (uint32_t i : at) spellings->push_back(names_[i]);
    std::sort(spellings->begin(), spellings->end());
  }
  return NameMatch::kAmbiguous;
}

void SetAmbiguousNameReport(AmbiguousNameReport report) { g_report = report; }

void NoteAmbiguousName(const std::string& name, const std::vector<std::string>& spellings) {
  // Names are kept as asked, case included, so another spelling is reported separately; one noted
  // while no report is set is not reported later.
  if (!AmbiguousNames().insert(name).second) return;
  if (g_report != nullptr) g_report(name, spellings);
}

bool CreationRefused(const std::string& name) {
  const std::set<std::string>& names = AmbiguousNames();
  return !names.empty() && names.count(name) != 0;
}

void ForgetAmbiguousNames() { AmbiguousNames().clear(); }

}  // namespace kelvo
