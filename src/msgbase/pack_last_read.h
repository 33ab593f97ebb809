// The last-read records (".jlr") of a packed base. With the accounts of
// "users.dat", the new base gets one record for every account that is not
// deleted, in account order: the number the old base held for the account,
// renumbered, as both its last-read and its highest-read number. Without
// the users file the old records are kept, each renumbered, so that no
// user's place is lost because the file could not be read.
#ifndef KELVO_MSGBASE_PACK_LAST_READ_H_
#define KELVO_MSGBASE_PACK_LAST_READ_H_

#include <string>
#include <vector>

#include "data/user.h"
#include "msgbase/jam_records.h"
#include "msgbase/msg_number_map.h"

namespace kelvo {

// Every whole record of name; 0 (and none) for a missing file, else the
// code of the failure.
int ReadLastReadRecords(const std::string& name, std::vector<TJamLastReadRec>* records);
// name created (or emptied) with the records; 0 or the code of the failure.
int WriteLastReadRecords(const std::string& name, const std::vector<TJamLastReadRec>& records);

std::vector<TJamLastReadRec> LastReadsForUsers(const std::vector<TJamLastReadRec>& old,
                                               const std::vector<TUserRec>& users,
                                               const TMsgNumberMap& map);
std::vector<TJamLastReadRec> RenumberLastReads(const std::vector<TJamLastReadRec>& old,
                                               const TMsgNumberMap& map);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_PACK_LAST_READ_H_
