/*
 * Loads the configuration record from disk and answers questions about the system's own addresses.
 * The loaders fill whichever record the caller passes, while the lookups read the global Config,
 * so they need it filled first. They scan its address slots in order, and the lowest matching slot
 * wins.
 */
#include "data/system_config.h"

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"

namespace kelvo {

TSystemConfigRec Config{};

namespace {

bool VersionMatches(const TSystemConfigRec& config) { return config.Version == kConfigVersion; }

}  // namespace

std::string DefaultDomain() {
  for (int i = 0; i < kMaxAkas; ++i)
    if (Config.NetPrimary[i] != 0 && !Config.NetAddress[i].IsZero()) return Config.NetDomain[i].Str();
  return Config.NetDomain[0].Str();
}

bool SameDomain(std::string_view a, std::string_view b) {
  // True when both names are empty or both are filled, where a plain comparison is enough; with
  // just one empty, the filled one is compared with the default domain.
  if (a.empty() == b.empty()) return SameText(a, b);
  return SameText(a.empty() ? b : a, DefaultDomain());
}

int AkaForZone(uint16_t zone, std::string_view domain) {
  for (int i = 0; i < kMaxAkas; ++i) {
    const TNetAddress& a = Config.NetAddress[i];
    if (!a.IsZero() && a.Zone == zone && SameDomain(Config.NetDomain[i].Str(), domain)) return i;
  }
  // A second pass, so that a full match in a later slot beats an earlier one by zone alone: if
  // slots 0 and 1 are both in zone 2 but only slot 1 has the domain, the result is 1.
  for (int i = 0; i < kMaxAkas; ++i)
    if (!Config.NetAddress[i].IsZero() && Config.NetAddress[i].Zone == zone) return i;
  return -1;
}

uint8_t AddressSlotOfText(std::string_view text) {
  for (int n = 1; n <= kMaxAkas; ++n)
    if (AddrToStr(Config.NetAddress[n - 1]) == text) return static_cast<uint8_t>(n);
  return 0;
}

uint8_t LoadSystemConfig(bool use_env, TSystemConfigRec& config) {
  // The file and the variable's name may be spelt in any case, as on the
  // system the BBS came from.
  std::string name = FindFileCaseless(kConfigFileName);
  if (!FileExist(name) && use_env) {
    std::string value = CurrentEnv()->GetEnvVar(kConfigEnvVar);
    if (!value.empty()) name = FindFileCaseless(DirSlash(value) + kConfigFileName);
  }
  TSharedFile file(name);
  if (!ResetShared(file, sizeof(TSystemConfigRec), kShareReadOnly)) return 1;
  // A short file leaves zeros, not the previous contents, behind its end;
  // the version test then decides.
  config = TSystemConfigRec{};
  size_t read = 0;
  BlockReadShared(file, &config, 1, &read);
  file.Close();
  return VersionMatches(config) ? 0 : 2;
}

uint8_t ReadSystemConfigFile(const std::string& name, TSystemConfigRec& config) {
  TSharedFile file(FindFileCaseless(name));
  if (ResetSharedOnce(file, sizeof(TSystemConfigRec), kShareReadOnly) != kIoOk) return 1;
  TSystemConfigRec record;
  size_t got = 0;
  int rc = file.Handle->Read(&record, sizeof record, &got);
  file.Close();
  if (rc != kIoOk || got != sizeof record) return 3;
  // Copied only once a whole record has arrived: results 1 and 3 leave the caller's config as it
  // was, while 2 has replaced it.
  config = record;
  return VersionMatches(config) ? 0 : 2;
}

}  // namespace kelvo
