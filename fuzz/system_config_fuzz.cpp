// The system configuration from arbitrary bytes, found the way start-up
// finds it (through the "pelmarbbs" directory) and read by name: both give
// the same record, a short file reads as zeros behind its end, and every
// string and address of the record is usable.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "data/system_config.h"
#include "common/net_address.h"
#include "platform/env_wrapper.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// Start-up's view: no "pelmar.dat" in the current directory, and the
// variable naming the scratch directory.
class ConfigEnv : public EnvWrapper {
 public:
  ConfigEnv() : EnvWrapper(Env::Default()) {}
  int GetFileInfo(const std::string& name, FileInfo* info, bool follow) override {
    if (name == kConfigFileName) {
      *info = FileInfo{};
      return kIoFileNotFound;
    }
    return EnvWrapper::GetFileInfo(name, info, follow);
  }
  std::string GetEnvVar(const std::string& name) override {
    return name == kConfigEnvVar ? fuzz::ScratchDir() : EnvWrapper::GetEnvVar(name);
  }
};

template <size_t N>
void UseString(const PStr<N>& s) {
  FUZZ_CHECK(s.Str().size() <= N);
  DirSlash(s.Str());
}

void Seeds(fuzz::SeedWriter& seeds) { seeds.AddSampleFile("pelmar.dat"); }
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = fuzz::WriteScratchFile(kConfigFileName, data, size);
  static ConfigEnv env;

  TSystemConfigRec found{};
  SetEnv(&env);
  const uint8_t found_rc = LoadSystemConfig(true, found);
  SetEnv(nullptr);
  FUZZ_CHECK(found_rc == 0 || found_rc == 2);
  const size_t n = size < sizeof found ? size : sizeof found;
  FUZZ_CHECK(std::memcmp(&found, data, n) == 0);
  for (size_t i = n; i < sizeof found; ++i) {
    FUZZ_CHECK(reinterpret_cast<const uint8_t*>(&found)[i] == 0);
  }

  TSystemConfigRec named{};
  const uint8_t named_rc = ReadSystemConfigFile(name, named);
  FUZZ_CHECK(named_rc == (size < sizeof named ? 3 : found_rc));
  if (named_rc != 3) FUZZ_CHECK(std::memcmp(&named, &found, sizeof named) == 0);

  const TSystemConfigRec& c = found;
  UseString(c.Version);
  UseString(c.SystemPath);
  UseString(c.DataPath);
  UseString(c.LogsPath);
  UseString(c.MsgsPath);
  UseString(c.SemaPath);
  UseString(c.InboundPath);
  UseString(c.OutboundPath);
  UseString(c.InboundUnsecure);
  UseString(c.Origin);
  SetAkaTable(c.NetAddress);
  for (int i = 0; i < kMaxAkas; ++i) {
    UseString(c.NetDomain[i]);
    const TNetAddress& a = c.NetAddress[i];
    TNetAddress back;
    FUZZ_CHECK(StrToAddr(AddrToStr(a), back) && back == a);
    const int slot = FindAKA(a);
    FUZZ_CHECK(a.IsZero() ? slot == -1 : (slot >= 1 && slot <= i + 1));
  }
  SetAkaTable(nullptr);
  return 0;
}
