// Flow files: the lists of files the mailer is to send to a node, one path
// a line (CR LF). A line this system adds is "^" + the full path, which
// asks the mailer to delete the file once it has been sent.
#ifndef KELVO_ECHOMAIL_FLOW_FILE_H_
#define KELVO_ECHOMAIL_FLOW_FILE_H_

#include <string>

namespace kelvo {

// Lists name in the flow file (created when missing) unless a line already
// names it, bare or behind one leading character such as "^" or "#", both
// without regard to case. False when the flow file could not be read or
// written.
[[nodiscard]] bool AddToFlowFile(const std::string& flow, const std::string& name);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_FLOW_FILE_H_
