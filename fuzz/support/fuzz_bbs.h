// FuzzBbs is a BBS tree in the scratch directory for the targets that run a
// whole process, made once per program: Config pointing at its directories,
// TempPath, IniFile on its kelvo.ini and a log at level 3 behind Logger, as
// a run has them (there is no console). A target puts back what a process
// changed before each input.
#ifndef KELVO_FUZZ_SUPPORT_FUZZ_BBS_H_
#define KELVO_FUZZ_SUPPORT_FUZZ_BBS_H_

#include <string>

namespace kelvo::fuzz {

class FuzzBbs {
 public:
  // The tree of this program; made on first use, never taken down (the
  // globals point into it).
  static FuzzBbs& Get();
  FuzzBbs(const FuzzBbs&) = delete;
  FuzzBbs& operator=(const FuzzBbs&) = delete;

  const std::string& Root() const { return RootDir; }  // ends in "/"
  std::string DataDir() const { return RootDir + "data/"; }
  // Writes kelvo.ini and reads it anew.
  void SetIni(const std::string& text);
  // An empty log in place of the one so far.
  void NewLog();
  // Makes dir (and its parents) and removes everything in it; symbolic
  // links are removed, never followed.
  static void EmptyDir(const std::string& dir);

 private:
  FuzzBbs();
  std::string RootDir;
};

}  // namespace kelvo::fuzz

#endif  // KELVO_FUZZ_SUPPORT_FUZZ_BBS_H_
