// What the fuzz targets share: a scratch directory of the process's own for
// the files an input is turned into, and FUZZ_CHECK, which makes a broken
// promise of the code under test a finding like a crash.
//
// A target is one file <name>_fuzz.cpp in fuzz/ that defines
// LLVMFuzzerTestOneInput. A line "// Seeds: PATTERN..." in it names seed
// files for its corpus: "sample/..." in the sample BBS tree that
// "kelvo-data init" makes, anything else relative to the source tree.
// Files in fuzz/corpus/<name>/ are seeds as well.
#ifndef KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_
#define KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::fuzz {

// A directory (ending in "/") under $TMPDIR, else /tmp, that only this
// process uses; made on first use.
const std::string& ScratchDir();
// Writes bytes as ScratchDir() + name, replacing the file; the full name.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratchFile(const std::string& name, std::string_view bytes);
// The whole file (a full name); empty when it cannot be read.
std::string ReadWholeFile(const std::string& full_name);

// Prints where and what, then aborts: libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* what);

}  // namespace kelvo::fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::kelvo::fuzz::Fail(__FILE__, __LINE__, #cond))

#endif  // KELVO_FUZZ_SUPPORT_FUZZ_SUPPORT_H_
