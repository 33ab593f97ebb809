#include "data/at_rest_files.h"

#include "common/paths.h"
#include "runner/globals.h"

namespace kelvo {
namespace {

// A directory of the system directory, beside the scratch directory.
std::string BesideScratch(const std::string& name) { return ParentDir(DirSlash(TempPath)) + name; }

}  // namespace

std::string ForwardPacketPath() { return BesideScratch("outlink/"); }
std::string SendJobRoot() { return BesideScratch("outsend/"); }
std::string BundleStageRoot() { return BesideScratch("inbundle/"); }
std::string HeldMailPath() { return BesideScratch("outhold/"); }

}  // namespace kelvo
