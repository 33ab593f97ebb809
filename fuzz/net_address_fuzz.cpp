// FTN addresses from outside text (packets, kludges, INI keys, lists): any
// text StrToAddr takes is an address whose text form reads back the same.
#include <cstdint>
#include <string>

#include "common/net_address.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.Add("point", "2:280/5555.1@fidonet");
  seeds.Add("blanks", " 21 : 1 / 100 ");
  seeds.Add("domain", "1:2/3.65535@a.b/c");
  seeds.Add("signs", "+2:-0/007.00000000001");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TNetAddress before{1, 2, 3, 4};
  TNetAddress addr = before;
  if (!StrToAddr(text, addr)) {
    FUZZ_CHECK(addr == before);
    return 0;
  }
  TNetAddress again{9, 9, 9, 9};
  FUZZ_CHECK(StrToAddr(AddrToStr(addr), again));
  FUZZ_CHECK(again == addr);
  return 0;
}
