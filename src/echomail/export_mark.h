// The export mark of a message base: its Path + FileName + ".xlr", four
// bytes holding (little-endian) the highest message number the echomail
// export has looked at and need not look at again. A missing or short file
// counts as 0. Packing a base renumbers its messages and so its mark.
#ifndef KELVO_ECHOMAIL_EXPORT_MARK_H_
#define KELVO_ECHOMAIL_EXPORT_MARK_H_

#include <cstdint>
#include <string>

#include "data/msg_base.h"

namespace kelvo {

std::string ExportMarkName(const TMsgBaseRec& base);
uint32_t ReadExportMark(const TMsgBaseRec& base);
// Creates or empties the file and writes the mark; false when it failed.
bool WriteExportMark(const TMsgBaseRec& base, uint32_t mark);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_EXPORT_MARK_H_
