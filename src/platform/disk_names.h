// Names that come from elsewhere (a record, the INI file, a list, another
// node) were often written on systems whose file names ignore case, so the
// disk may spell them otherwise: "FIDOTEST.JHR" for the base "fidotest",
// "MBASES.DAT", "upper.zip" for a listed "UPPER.ZIP". One rule finds them:
// the exact spelling when it exists, else the one entry of the directory
// whose name matches regardless of the case of its ASCII letters. When
// several match and none exactly, none is used: the name counts as
// missing, the clash is reported once, and the Env refuses to create that
// name (a third spelling beside two would split the data further). A name
// that nothing matches is created as it is spelt.
//
// Env::FindName applies the rule to a path (its directories too); a caller
// with many names in one directory reads it once into a DirIndex.
#ifndef KELVO_PLATFORM_DISK_NAMES_H_
#define KELVO_PLATFORM_DISK_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvo {

enum class NameMatch : uint8_t {
  kExact,      // the name itself is on disk
  kOtherCase,  // one entry matches it regardless of case
  kMissing,    // nothing matches
  kAmbiguous,  // several entries match, none exactly: none is used
};

struct FoundName {
  // The spelling to use: the one on disk when found, else the name as asked.
  std::string Name;
  NameMatch Match = NameMatch::kMissing;
  // When ambiguous: the names on disk that match (without directory).
  std::vector<std::string> Spellings;

  bool Found() const { return Match == NameMatch::kExact || Match == NameMatch::kOtherCase; }
};

// Name with its ASCII letters in lower case: the key names are compared by.
std::string FoldCase(std::string_view name);

// The names of one directory, looked up exactly and regardless of case.
class DirIndex {
 public:
  DirIndex() = default;
  explicit DirIndex(std::vector<std::string> names) { Assign(std::move(names)); }

  // Reads dir ("" is the current directory) through CurrentEnv(); a
  // directory that cannot be read gives an empty index and its code.
  int Read(const std::string& dir);
  void Assign(std::vector<std::string> names);
  // A name made in the directory, or one gone from it, since the read (the
  // Env keeps its index of a directory so). Adding a name that is there,
  // or removing one that is not, changes nothing; the order of Names() is
  // then no longer the directory's.
  void Add(const std::string& name);
  void Remove(const std::string& name);

  // The entry for a plain file name (no directory part): *on_disk is its
  // spelling when one is found; *spellings (when given) every match of an
  // ambiguous name, in byte order.
  NameMatch Find(std::string_view file, std::string* on_disk,
                 std::vector<std::string>* spellings = nullptr) const;
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
  // Folded name to the positions in names_ of every name that folds to it.
  std::unordered_map<std::string, std::vector<uint32_t>> folded_;
};

// Who hears of a name that several files match regardless of case (the
// runner logs it); each name is reported once per run. Null reports nothing.
using AmbiguousNameReport = void (*)(const std::string& name,
                                     const std::vector<std::string>& spellings);
void SetAmbiguousNameReport(AmbiguousNameReport report);

// For the Env: notes an ambiguous lookup (reported the first time), after
// which the name may not be created.
void NoteAmbiguousName(const std::string& name, const std::vector<std::string>& spellings);
bool CreationRefused(const std::string& name);
// Forgets the names noted so far (a test's fresh start).
void ForgetAmbiguousNames();

}  // namespace kelvo

#endif  // KELVO_PLATFORM_DISK_NAMES_H_
