/*
 * Turns the text of KELVO_FAULT into calls on a FaultEnv. The text is cut at commas into items and
 * each item at colons into fields; the first field picks the call and the field count and numbers
 * must fit it. Items are applied left to right and the first bad one stops the pass. Only a fully
 * accepted list leads to SetEnv, so the target Env is read and wrapped before the switch.
 */
#include "platform/fault_from_env.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace kelvo {

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Yields one part more than there are separators, so even an empty string gives one empty part
  // and ApplyItem can read f[0] unchecked.
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The whole field must be a number: "12x" stops at the x and is refused, as is a value beyond 64
// bits.
bool ReadInt(const std::string& s, int64_t* value) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc() && end == s.data() + s.size();
}

// The fields from first to last, joined again: a name may hold ":".
std::string Join(const std::vector<std::string>& f, size_t first, size_t last) {
  std::string s;
  // When first equals last the result is empty, which FaultEnv takes as a match for every file.
  for (size_t i = first; i < last; i++) {
    if (i > first) s += ':';
    s += f[i];
  }
  return s;
}

bool ApplyItem(const std::vector<std::string>& f, FaultEnv* env) {
  const std::string& name = f[0];
  const size_t n = f.size();
  int64_t a = 0, b = 0;
  if (name == "kill_after_writes" && n >= 2 && ReadInt(f[1], &a)) {
    env->KillAfterWrites(a, nullptr, Join(f, 2, n));
  } else if (name == "kill_after_changes" && n == 2 && ReadInt(f[1], &a)) {
    env->KillAfterChanges(a);
  } else if (name == "pause_after_changes" && n >= 3 && ReadInt(f[1], &a)) {
    env->PauseAfterChanges(a, Join(f, 2, n));
  } else if ((name == "fail_writes_after_bytes" || name == "fail_writes_after_calls") &&
             n >= 2 && ReadInt(f[1], &a)) {
    // The code comes before the text, so a text needs a code in front:
    // "fail_writes_after_bytes:100:101:a:b" gives limit 100, code 101 and match "a:b".
    if (n >= 3 && !ReadInt(f[2], &b)) return false;
    const int code = n >= 3 ? static_cast<int>(b) : kIoDiskWrite;
    const std::string match = Join(f, 3, n);
    if (name == "fail_writes_after_bytes") env->FailWritesAfterBytes(a, code, match);
    if (name == "fail_writes_after_calls") env->FailWritesAfterCalls(a, code, match);
  } else if (name == "disk_full_after_writes" && n >= 2 && ReadInt(f[1], &a)) {
    env->FailWritesAfterCalls(a, kIoDiskWrite, Join(f, 2, n), true);
  } else if (name == "fail_nth_rename" && n == 3 && ReadInt(f[1], &a) && ReadInt(f[2], &b)) {
    env->FailNthRename(a, static_cast<int>(b));
  } else if ((name == "fail_rename_to" || name == "fail_open" || name == "fail_delete") &&
             n >= 3 && ReadInt(f[n - 1], &b)) {
    // Here the code is the last field, so all between it and the item's name is text:
    // "fail_open:a:b:5" gives match "a:b" and code 5.
    std::string text = Join(f, 1, n - 1);
    if (name == "fail_rename_to") env->FailRenamesTo(text, static_cast<int>(b));
    if (name == "fail_open") env->FailOpens(text, static_cast<int>(b));
    if (name == "fail_delete") env->FailDeletes(text, static_cast<int>(b));
  } else if (name == "fail_read" && n >= 2) {
    // The last field counts as a code only if it is a number: "fail_read:a:5" fails "a" with 5,
    // while "fail_read:a:b" fails "a:b" with the default.
    if (n >= 3 && ReadInt(f[n - 1], &b)) {
      env->FailReads(Join(f, 1, n - 1), static_cast<int>(b));
    } else {
      env->FailReads(Join(f, 1, n), kIoDiskRead);
    }
  } else if (name == "fail_close" && n >= 2 && ReadInt(f[1], &b)) {
    env->FailCloses(static_cast<int>(b), Join(f, 2, n));
  } else if (name == "instant_sleep" && n == 1) {
    env->InstantSleep(true);
  } else if (name == "clock" && (n == 2 || n == 3) && ReadInt(f[1], &a)) {
    if (n == 3 && !ReadInt(f[2], &b)) return false;
    env->SetClock(a, static_cast<int>(b));
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ApplyFaultItems(const std::string& items, FaultEnv* env, std::string* error) {
  for (const std::string& item : Split(items, ',')) {
    // Doubled or trailing commas are harmless.
    if (item.empty()) continue;
    if (!ApplyItem(Split(item, ':'), env)) {
      if (error) *error = "unknown or malformed fault item \"" + item + "\"";
      return false;
    }
  }
  return true;
}

bool InstallFaultEnvFromEnvironment() {
#ifdef KELVO_FAULT_INJECTION
  std::string items = Env::Default()->GetEnvVar("KELVO_FAULT");
  if (items.empty()) return true;
  // Lives as long as the program: every file of the run goes through it.
  static FaultEnv* env = nullptr;
  if (env == nullptr) env = new FaultEnv(Env::Default());
  env->ClearFaults();
  std::string error;
  if (!ApplyFaultItems(items, env, &error)) {
    std::fprintf(stderr, "KELVO_FAULT: %s\n", error.c_str());
    // ApplyFaultItems may have armed the items before the bad one.
    env->ClearFaults();
    return false;
  }
  SetEnv(env);
#endif
  return true;
}

}  // namespace kelvo
