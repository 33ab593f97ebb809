// The sample tree's users: a sysop and a few callers with counts for the
// top lists, one account deleted and one kept out of the lists.
#include "common/paths.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "data/user.h"
#include "init_data.h"

namespace kelvo::data_tool {

namespace {

const SampleUser kUsers[] = {
    {"Sysop", "The Sysop", ufNoTopList, 1500, 40, 120, 900},
    {"Anna Lindqvist", "annal", 0, 420, 85, 12, 310},
    {"Bruno Keller", "Bruno", 0, 260, 130, 3, 45},
    {"Chen Wei", "cwei", 0, 610, 22, 30, 520},
    {"Dora Ferreira", "", ufDeleted, 15, 2, 0, 1},
};

}  // namespace

bool AppendSampleUsers(std::span<const SampleUser> users) {
  const std::string name = DataFileName(kUsersFile);
  uint32_t perm = static_cast<uint32_t>(FileSizeOf(name) / sizeof(TUserRec)) + 1;
  for (const SampleUser& s : users) {
    TUserRec u{};
    u.PermIndex = perm++;
    u.UserFlags = s.Flags;
    u.Name = s.Name;
    u.AltName = s.AltName;
    u.Calls = s.Calls;
    u.Downloads = s.Downloads;
    u.Uploads = s.Uploads;
    u.Posts = s.Posts;
    if (!AppendRecord(name, &u, sizeof u)) {
      Err("kelvo-data init: cannot write " + name + "\n");
      return false;
    }
  }
  return true;
}

bool InitUsers(InitContext& ctx) {
  UseTreeConfig(ctx);
  return AppendSampleUsers(kUsers);
}

}  // namespace kelvo::data_tool
