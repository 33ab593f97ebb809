// Forwarding a file of a file echo: a copy of the file and a TIC for it go
// into the filebox of every active node linked to the base, except the one
// it came from. The TIC is the received one with this system's Path and
// Seenby lines added and the Pw, To and From lines set for each node.
#ifndef KELVO_FILEBASE_TIC_FORWARD_H_
#define KELVO_FILEBASE_TIC_FORWARD_H_

#include <cstdint>
#include <string>

#include "common/string_list.h"
#include "data/file_base.h"
#include "common/net_address.h"

namespace kelvo {

// The system address the base speaks for: its NetAddrIndex, or the first
// system address when that names none.
TNetAddress BaseOwnAddress(const TFileBaseRec& base);

// Forwards the base's file_name (found in any case) to the linked nodes (lines is changed in
// place); tic_time is the time stamp each written TIC gets. Returns the
// number of TIC files written.
uint32_t ForwardTic(const TNetAddress& sender, const std::string& file_name,
                    const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_FORWARD_H_
