// TBusyFlag holds a node's busy flag, "<base name>.bsy" in the node's
// outbound directory. A mailer keeps it there while it is in session with
// the node, and no other program may change that node's outbound files
// (bundles, flow files, mail packets) meanwhile. The flag is taken by
// creating the file exclusively, with a bounded wait, and removed when the
// holder is done. A flag left by a process that is gone (one killed while
// it held it) is stale and taken over.
#ifndef KELVO_ECHOMAIL_BUSY_FLAG_H_
#define KELVO_ECHOMAIL_BUSY_FLAG_H_

#include <string>

namespace kelvo {

// How long Acquire waits for a flag held by someone else, in milliseconds.
// A node found busy once is not waited for again in the same run.
constexpr int kDefaultBusyWaitMillis = 3000;
void SetBusyWaitMillis(int ms);
// Forgets which nodes were found busy (a new run).
void ResetBusyNodes();
// Gives back every flag still held: the run ends (a stop, a halt) while a
// TBusyFlag holds one, and the mailer must not wait for it.
void ReleaseHeldBusyFlags();

class TBusyFlag {
 public:
  TBusyFlag() = default;
  TBusyFlag(const TBusyFlag&) = delete;
  TBusyFlag& operator=(const TBusyFlag&) = delete;
  ~TBusyFlag() { Release(); }

  // Takes dir + base_name + ".bsy" (dir ends in "/"); false when another
  // program holds it beyond the wait, or the flag cannot be created.
  [[nodiscard]] bool Acquire(const std::string& dir, const std::string& base_name);
  void Release();
  bool Held() const { return !Name.empty(); }
  const std::string& FlagName() const { return Name; }

 private:
  std::string Name;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_BUSY_FLAG_H_
