// Scan flags: empty files in the semaphore directory whose presence tells
// the mail software that new mail waits in a kind of base. Posting raises
// them; the echomail export clears "echomail.out" after its scan.
#ifndef KELVO_MSGBASE_SCAN_FLAGS_H_
#define KELVO_MSGBASE_SCAN_FLAGS_H_

#include <string>

#include "data/msg_base.h"

namespace kelvo {

constexpr const char* kEchoMailFlag = "echomail.out";
constexpr const char* kNetMailFlag = "netmail.out";
constexpr const char* kQwkMailFlag = "qwkmail.out";
constexpr const char* kNewsMailFlag = "newsmail.out";
constexpr const char* kEchoMailInFlag = "echomail.in";

// The flag file a new message in this base raises; empty for none (local
// bases and unknown kinds).
std::string ScanFlagName(const TMsgBaseRec& base);
// The semaphore directory of the configuration + name.
std::string ScanFlagPath(const std::string& name);
// Creates the flag (an existing one is emptied); false when it cannot be.
[[nodiscard]] bool RaiseScanFlag(const std::string& name);
[[nodiscard]] bool ClearScanFlag(const std::string& name);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_SCAN_FLAGS_H_
