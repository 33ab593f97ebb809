// Automatic area creation of the echomail import: the message base record
// for an unknown echo tag, filled from the system configuration and the
// import's base keys (some per system address), appended to "mbases.dat".
#ifndef KELVO_ECHOMAIL_CREATE_AREA_H_
#define KELVO_ECHOMAIL_CREATE_AREA_H_

#include <string>

#include "data/msg_base.h"

namespace kelvo {

// The record a new base for tag gets; aka is the 1-based system address
// the packet bringing it was sent to. False when "mbases.dat" cannot be
// read, so that no free Index can be chosen.
bool NewAreaRecord(const std::string& tag, int aka, TMsgBaseRec* rec);

// True when JAM files of the base (or of the tag, as the message base
// directory would spell it) exist already, in any letter case.
bool AreaFilesExist(const TMsgBaseRec& rec, const std::string& tag);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_CREATE_AREA_H_
