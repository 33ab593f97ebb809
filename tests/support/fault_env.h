// The fault-injecting Env for tests (platform/fault_env.h) and a scoped
// installer: while a ScopedEnv lives, CurrentEnv() is the given Env.
//
//   FaultEnv faults;
//   ScopedEnv use(&faults);
//   faults.FailNthRename(1, kIoAccessDenied);
#ifndef KELVO_TESTS_SUPPORT_FAULT_ENV_H_
#define KELVO_TESTS_SUPPORT_FAULT_ENV_H_

#include "platform/env.h"
#include "platform/fault_env.h"

namespace kelvo::test {

class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : previous_(CurrentEnv()) { SetEnv(env); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { SetEnv(previous_ == Env::Default() ? nullptr : previous_); }

 private:
  Env* previous_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_FAULT_ENV_H_
