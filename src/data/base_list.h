// The list operations message bases and file bases share: both lists name
// a base by a permanent Index, by an echo tag and by a file name, in
// records of the same kinds of fields.
#ifndef KELVO_DATA_BASE_LIST_H_
#define KELVO_DATA_BASE_LIST_H_

#include <string>
#include <vector>

#include "common/strings.h"
#include "data/record_file.h"

namespace kelvo {

// The first record whose EchoTag, upper-cased, equals tag exactly; an empty
// tag names no area and never matches. rec is untouched when none does.
template <typename Rec>
TFound LookupBaseByTag(const std::string& list, const std::string& tag, Rec& rec) {
  if (tag.empty()) return TFound::kNone;
  return FindRecord<Rec>(list, [&](const Rec& r) { return UpperCase(r.EchoTag.Str()) == tag; },
                         &rec);
}
template <typename Rec>
bool FindBaseByTag(const std::string& list, const std::string& tag, Rec& rec) {
  return LookupBaseByTag(list, tag, rec) == TFound::kFound;
}

// Some record's FileName equals name, ignoring case.
template <typename Rec>
TFound LookupBaseFileName(const std::string& list, const std::string& name) {
  return FindRecord<Rec>(list, [&](const Rec& r) { return SameText(r.FileName.Str(), name); });
}
template <typename Rec>
bool BaseFileNameExists(const std::string& list, const std::string& name) {
  return LookupBaseFileName<Rec>(list, name) == TFound::kFound;
}

// The lowest number, not below the record count, that no record's Index
// uses; -1 when the list exists but cannot be read (a number chosen without
// it could be one that a base has).
template <typename Rec>
int32_t NextBaseIndex(const std::string& list) {
  std::vector<int32_t> indexes;
  if (VisitRecords<Rec>(list, 16384, [&](const Rec& r, int64_t) {
        indexes.push_back(r.Index);
        return true;
      }) == TListRead::kFailed) {
    return -1;
  }
  return LowestUnusedIndex(indexes);
}

}  // namespace kelvo

#endif  // KELVO_DATA_BASE_LIST_H_
