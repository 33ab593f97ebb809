// PostMessage writes one message that the system composes itself into a
// message base: header fields from the base's record and the system
// configuration, a MSGID for networked bases, the lines (those that begin
// with byte 01 become kludges; a MSGID among them is left out where this
// system writes its own), a tear line and an origin line, and the base's
// scan flag.
#ifndef KELVO_MSGBASE_POST_MESSAGE_H_
#define KELVO_MSGBASE_POST_MESSAGE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/msg_base.h"
#include "common/net_address.h"

namespace kelvo {

constexpr const char* kTearLine = "--- Pelmar BBS v1.12 A9 (Windows)";

// The system address a base uses as its own (NetAddrIndex 1..30); all zero
// for an index outside that range.
TNetAddress BaseAddress(const TMsgBaseRec& base);

// Called under the base's lock right before the message is saved, with the
// number it is to get and its date written (seconds since 1970, local), so
// that the caller can note the post first; false from it posts nothing.
using TBeforeSave = std::function<bool(uint32_t number, uint32_t written)>;

// dest is used for netmail bases only. True when the message was saved;
// false when the base can be neither opened nor created, or the save
// failed.
[[nodiscard]] bool PostMessage(const TMsgBaseRec& base, std::string_view from, std::string_view to,
                 std::string_view subject, const TNetAddress& dest,
                 const std::vector<std::string>& lines, const TBeforeSave& before_save = nullptr);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_POST_MESSAGE_H_
