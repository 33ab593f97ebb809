// LockHolder is a second process (util-linux flock(1)) holding a whole-file
// lock on a file, as the BBS would while it works on it: exclusive or
// shared, until Release() or until its time runs out.
#ifndef KELVO_TESTS_SUPPORT_LOCK_HOLDER_H_
#define KELVO_TESTS_SUPPORT_LOCK_HOLDER_H_

#include <cstdio>
#include <string>

namespace kelvo::test {

class LockHolder {
 public:
  // Returns once the lock is held (Held() false if it could not be taken).
  LockHolder(const std::string& file, bool exclusive, int seconds = 60);
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder();

  bool Held() const { return pid_ > 0; }
  // Ends the holder at once and waits for it: the lock is free afterwards.
  void Release();
  // Waits until the holder's time has run out.
  void Wait();

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_LOCK_HOLDER_H_
