// TPDKStringList: a growable list of strings with append, exact search,
// removal by index and an in-place quicksort either way. It never sorts or
// removes duplicates by itself.
#ifndef KELVO_COMMON_STRING_LIST_H_
#define KELVO_COMMON_STRING_LIST_H_

#include <string>
#include <vector>

namespace kelvo {

class TPDKStringList {
 public:
  TPDKStringList() = default;
  TPDKStringList(const TPDKStringList&) = delete;
  TPDKStringList& operator=(const TPDKStringList&) = delete;

  int Count() const { return static_cast<int>(Items.size()); }
  void Add(const std::string& s) { Items.push_back(s); }
  int AddUnique(const std::string& s);
  int IndexOf(const std::string& s) const;
  void Delete(int index);
  void Clear() { Items.clear(); }
  // Quicksort of entries low..high; direction 0 ascending, 1 descending.
  void Sort(int low, int high, int direction);
  void SortAscending();

  const std::string& operator[](int i) const { return Items[static_cast<size_t>(i)]; }
  std::string& operator[](int i) { return Items[static_cast<size_t>(i)]; }

  std::vector<std::string> Items;
};

}  // namespace kelvo

#endif  // KELVO_COMMON_STRING_LIST_H_
