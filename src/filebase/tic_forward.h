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
#include "filebase/filebox_names.h"

namespace kelvo {

// The system address the base speaks for: its NetAddrIndex, or the first
// system address when that names none.
TNetAddress BaseOwnAddress(const TFileBaseRec& base);

// What forwarding has done for each node, kept where a run that is killed
// half way finds it again (the toss journal): a node whose TIC is written
// is not sent the file a second time, and a node whose TIC was being
// written gets it under the same name, over what the killed run left.
class TForwardProgress {
 public:
  virtual ~TForwardProgress() = default;
  virtual bool Done(int32_t node) const = 0;
  // The name of the TIC the node was being sent; empty when none.
  virtual std::string Started(int32_t node) const = 0;
  // Records that the node is being sent the file with that TIC name, or
  // that it has it; false when that could not be recorded (the rest then
  // waits).
  virtual bool Start(int32_t node, const std::string& tic_name) = 0;
  virtual bool Finish(int32_t node) = 0;
};

struct TForwardResult {
  uint32_t Written = 0;  // TIC files written
  // False when the rest waits for a later run: the link file or the node
  // list could not be read, the disk is full, or progress could not be
  // recorded. A node that cannot take the file for another reason (its
  // filebox refuses it) is logged and passed over for now, the other nodes
  // are sent the file, and this is false too: the file waits for that node.
  bool Complete = true;
};

// Forwards the base's file_name (found in any case) to the linked nodes
// (lines is changed in place); tic_time is the time stamp each written TIC
// gets; boxes, when given, knows the fileboxes over the run. With progress,
// the nodes it has done are passed over and each node is recorded.
TForwardResult ForwardTicTo(const TNetAddress& sender, const std::string& file_name,
                            const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time,
                            TForwardProgress* progress, TFileBoxNames* boxes = nullptr);
// The same without progress; the number of TIC files written.
uint32_t ForwardTic(const TNetAddress& sender, const std::string& file_name,
                    const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time,
                    TFileBoxNames* boxes = nullptr);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_FORWARD_H_
