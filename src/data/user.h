// TUserRec is one user account of "users.dat" (1536 bytes, no header, in
// account order). The BBS owns the file; this program only reads the few
// fields the top lists and the last-read renumbering need, and never
// writes it.
#ifndef KELVO_DATA_USER_H_
#define KELVO_DATA_USER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pstring.h"

namespace kelvo {

enum TUserFlags : uint32_t {
  ufDeleted = 4,     // a deleted account: skipped by every reader
  ufNoTopList = 256, // kept out of the top lists
};

#pragma pack(push, 1)
struct TUserRec {
  uint32_t PermIndex;          // 0: identifies the user in JAM last-read records
  uint32_t UserFlags;          // 4: TUserFlags
  PStr<30> Name;               // 8
  PStr<255> AltName;           // 39: read by its length byte only
  uint8_t Reserved295[757];
  int32_t Calls;               // 1052
  uint8_t Reserved1056[2];
  uint16_t Downloads;          // 1058
  uint8_t Reserved1060[10];
  int32_t Uploads;             // 1070
  uint8_t Reserved1074[4];
  int32_t Posts;               // 1078
  uint8_t Reserved1082[454];
};
#pragma pack(pop)

static_assert(sizeof(TUserRec) == 1536);
static_assert(offsetof(TUserRec, UserFlags) == 4);
static_assert(offsetof(TUserRec, Name) == 8);
static_assert(offsetof(TUserRec, AltName) == 39);
static_assert(offsetof(TUserRec, Calls) == 1052);
static_assert(offsetof(TUserRec, Downloads) == 1058);
static_assert(offsetof(TUserRec, Uploads) == 1070);
static_assert(offsetof(TUserRec, Posts) == 1078);

// "users.dat" in the data directory.
std::string UsersFileName();

// Every whole record of the users file (a partial last record is not
// read); false when it cannot be opened, which callers treat as "no users
// file" (an empty file gives true and no accounts).
bool ReadUsers(const std::string& name, std::vector<TUserRec>* users);
// The same for a reader that would lose something by taking too few
// accounts (the pack, which rebuilds a record per account): false also for
// an empty file and for one that ends in a partial record, which is what
// a users file looks like while the BBS writes it anew.
bool ReadWholeUsers(const std::string& name, std::vector<TUserRec>* users);

}  // namespace kelvo

#endif  // KELVO_DATA_USER_H_
