// What the fuzz targets share: a scratch directory of the process's own for
// the files an input is turned into, FUZZ_CHECK, which makes a broken
// promise of the code under test a finding like a crash, and the seeds of
// a target's corpus.
//
// A target is one file <name>_fuzz.cpp in fuzz/ that defines
// LLVMFuzzerTestOneInput and, for its seeds, a function registered with
// KELVO_FUZZ_SEEDS. Before it fuzzes a target, "./kelvo.sh fuzz" runs it
// once with KELVO_FUZZ_MAKE_SEEDS naming the seed directory and
// KELVO_FUZZ_SAMPLE the sample BBS tree that "kelvo-data init" made; the
// program then writes its seeds and exits.
#ifndef KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_
#define KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::fuzz {

// A directory (ending in "/") under $TMPDIR, else /tmp, that only this
// process uses; made on first use.
const std::string& ScratchDir();
// Writes bytes as ScratchDir() + name, replacing the file; the full name.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratchFile(const std::string& name, std::string_view bytes);
// The whole file (a full name); empty when it cannot be read.
std::string ReadWholeFile(const std::string& full_name);

// The lines of text as the BBS's text files are read: a line ends at CR
// LF, LF or a lone CR and keeps its first max_len characters; a last line
// without its end is a line too.
std::vector<std::string> SplitTextLines(std::string_view text, size_t max_len);

// Prints where and what, then aborts: libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* what);

// Where a target's seed function puts its seeds.
class SeedWriter {
 public:
  SeedWriter(std::string dir, std::string sample);
  SeedWriter(const SeedWriter&) = delete;
  SeedWriter& operator=(const SeedWriter&) = delete;

  // The sample BBS tree, ending in "/".
  const std::string& Sample() const { return SampleDir; }
  void Add(const std::string& name, std::string_view bytes);
  // A file of the sample tree, by its name there ("data/users.dat"); the
  // seed is named after it. False (and no seed) when it is missing.
  bool AddSampleFile(const std::string& relative);

 private:
  std::string Dir;
  std::string SampleDir;
};

using SeedMaker = void (*)(SeedWriter&);
bool RegisterSeedMaker(SeedMaker maker);

}  // namespace kelvo::fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::kelvo::fuzz::Fail(__FILE__, __LINE__, #cond))

// At namespace scope of a target: fn(SeedWriter&) makes its seeds.
#define KELVO_FUZZ_SEEDS(fn) \
  static const bool kelvo_fuzz_seed_maker_registered = ::kelvo::fuzz::RegisterSeedMaker(fn)

#endif  // KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_
