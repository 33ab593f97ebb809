// Test helpers shared by every test program: a scratch directory of its own
// per test, whole-file reads and writes, and where the built programs are.
#ifndef KELVO_TESTS_SUPPORT_TEST_ENV_H_
#define KELVO_TESTS_SUPPORT_TEST_ENV_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. Path() ends in "/".
class TempDir {
 public:
  TempDir();
  // A fresh directory in parent (which ends in "/"), for a test that needs
  // one on a given file system.
  explicit TempDir(const std::string& parent);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::string& bytes);
void MakeDirs(const std::string& dir);
// The directory holding the built programs (kelvo, kelvo-data), with "/".
std::string BinDir();
std::string SourceDir();
// Runs a shell command, returns its exit status; output into *output.
int RunShell(const std::string& command, std::string* output = nullptr);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_TEST_ENV_H_
