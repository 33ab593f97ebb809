// TSystemConfigRec is the BBS's system configuration, "pelmar.dat": one
// record of 5282 bytes with the BBS's directories, the system's FTN
// addresses and domains, and defaults for new bases. The program reads it
// once at start-up into Config and never writes it; the bytes it does not
// use are kept in the reserved ranges.
#ifndef KELVO_DATA_SYSTEM_CONFIG_H_
#define KELVO_DATA_SYSTEM_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/pstring.h"
#include "common/net_address.h"

namespace kelvo {

constexpr const char* kConfigVersion = "1.12 A3";
constexpr const char* kConfigFileName = "pelmar.dat";
constexpr const char* kConfigEnvVar = "pelmarbbs";

#pragma pack(push, 1)
struct TSystemConfigRec {
  PStr<16> Version;              // 0
  PStr<80> SystemPath;           // 17
  PStr<80> DataPath;             // 98
  PStr<80> LogsPath;             // 179
  PStr<80> MsgsPath;             // 260
  uint8_t Reserved341[243];
  PStr<80> SemaPath;             // 584
  PStr<80> InboundPath;          // 665
  uint8_t Reserved746[162];
  PStr<80> OutboundPath;         // 908
  uint8_t Reserved989[1113];
  PStr<50> Origin;               // 2102
  uint8_t NetCrash;              // 2153
  uint8_t NetHold;               // 2154
  uint8_t NetKillSent;           // 2155
  uint8_t MsgColors[5];          // 2156
  uint8_t Reserved2161[155];
  TNetAddress NetAddress[30];    // 2316
  uint8_t NetPrimary[30];        // 2556: the address's zone is its domain's home zone
  uint8_t Reserved2586[210];
  PStr<8> NetDomain[30];         // 2796
  uint8_t Reserved3066[1045];
  uint8_t FDupeScan;             // 4111: 2 = look in all file bases
  uint8_t Reserved4112[11];
  uint8_t MaxDescLines;          // 4123
  uint8_t Reserved4124[522];
  PStr<80> InboundUnsecure;      // 4646
  uint8_t Reserved4727[555];
};
#pragma pack(pop)

static_assert(sizeof(TSystemConfigRec) == 5282);
static_assert(offsetof(TSystemConfigRec, SystemPath) == 17);
static_assert(offsetof(TSystemConfigRec, DataPath) == 98);
static_assert(offsetof(TSystemConfigRec, LogsPath) == 179);
static_assert(offsetof(TSystemConfigRec, MsgsPath) == 260);
static_assert(offsetof(TSystemConfigRec, SemaPath) == 584);
static_assert(offsetof(TSystemConfigRec, InboundPath) == 665);
static_assert(offsetof(TSystemConfigRec, OutboundPath) == 908);
static_assert(offsetof(TSystemConfigRec, Origin) == 2102);
static_assert(offsetof(TSystemConfigRec, NetCrash) == 2153);
static_assert(offsetof(TSystemConfigRec, NetHold) == 2154);
static_assert(offsetof(TSystemConfigRec, NetKillSent) == 2155);
static_assert(offsetof(TSystemConfigRec, MsgColors) == 2156);
static_assert(offsetof(TSystemConfigRec, NetAddress) == 2316);
static_assert(offsetof(TSystemConfigRec, NetPrimary) == 2556);
static_assert(offsetof(TSystemConfigRec, NetDomain) == 2796);
static_assert(offsetof(TSystemConfigRec, FDupeScan) == 4111);
static_assert(offsetof(TSystemConfigRec, MaxDescLines) == 4123);
static_assert(offsetof(TSystemConfigRec, InboundUnsecure) == 4646);

// The configuration of this run: filled during start-up, read-only after.
extern TSystemConfigRec Config;

// The domain whose home zone uses the outbound directory itself: that of
// the first system address marked as its domain's home zone, else that of
// address 1. An empty domain, of a node or of a system address, is this one.
std::string DefaultDomain();
// True when a and b name one domain (ASCII case ignored), an empty name
// standing for the default domain.
bool SameDomain(std::string_view a, std::string_view b);

// The 0-based slot of the system address that speaks for this system to a
// node of zone in domain: the first of that zone and domain, else the first
// of that zone; -1 when none is of that zone.
int AkaForZone(uint16_t zone, std::string_view domain);

// The first slot 1..30 of the system addresses whose text form (AddrToStr)
// is exactly text; 0 when none is.
uint8_t AddressSlotOfText(std::string_view text);

// Finds, reads and checks "pelmar.dat": in the current directory, else (when
// use_env) in the directory the "pelmarbbs" variable names. 0 = loaded,
// 1 = could not be opened, 2 = read but of another version.
uint8_t LoadSystemConfig(bool use_env, TSystemConfigRec& config);
// The same for a file named exactly: 0, 1 (cannot be opened), 2 (version),
// 3 (shorter than one record).
uint8_t ReadSystemConfigFile(const std::string& name, TSystemConfigRec& config);

}  // namespace kelvo

#endif  // KELVO_DATA_SYSTEM_CONFIG_H_
