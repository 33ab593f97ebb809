// OpenOrCreateBase: the open JAM base of a message base record, created
// empty when it does not exist yet. A base whose ".jhr" already holds its
// header info is never re-created here, so one that cannot be opened for
// another reason (a missing ".jdx", a file held by another program) keeps
// its messages; nor is one whose ".jhr" is missing or short while its other
// files hold data (that is logged: the sysop has a damaged base to mend).
#ifndef KELVO_MSGBASE_OPEN_BASE_H_
#define KELVO_MSGBASE_OPEN_BASE_H_

#include <memory>
#include <string>

#include "data/msg_base.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// The base at Path + FileName, its spill file TempPath + "msgbuf.tmp";
// null when it can be neither opened nor created.
std::unique_ptr<TJamBase> OpenOrCreateBase(const TMsgBaseRec& base);

// Whether the base's ".jdt", ".jdx" or ".jlr" holds data: with its ".jhr"
// missing or short, a damaged base; without, a base whose making stopped
// before its header info (made with it last), which OpenOrCreateBase makes
// anew.
bool BaseFilesBesideHeaderHoldData(const std::string& base_path);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_OPEN_BASE_H_
