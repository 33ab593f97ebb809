// Staging directories for bundles: a bundle is unpacked into a directory
// of its own under the system directory's "inbundle/" (never the scratch
// directory, which every import and export empty), marked as complete,
// and only then deleted from the inbound. Its packets are tossed from
// there. A run that stops half way leaves either an unmarked directory
// (the unpacking never finished: it is thrown away and the bundle, still
// in the inbound, is unpacked again) or a marked one whose packets the
// next run tosses; so no packet of a bundle is lost or tossed twice. A new
// bundle of the same name that came in meanwhile is unpacked after them.
#ifndef KELVO_ECHOMAIL_BUNDLE_STAGE_H_
#define KELVO_ECHOMAIL_BUNDLE_STAGE_H_

#include <string>
#include <vector>

#include "common/result.h"
#include "data/at_rest_files.h"

namespace kelvo {

// A new, empty directory for unpacking the bundle (with "/"); empty when
// it cannot be made.
std::string NewBundleStage(const std::string& bundle_name);
// The staging directories there are, with "/".
std::vector<std::string> BundleStages();
// Marks the stage as holding every packet of the bundle (its full name),
// noting the bundle's size and time after its name.
TResult MarkBundleStage(const std::string& stage, const std::string& bundle);
// The bundle a marked stage holds; empty when the stage is not marked.
std::string StagedBundle(const std::string& stage);
// Whether the file of that name is still the bundle the stage was unpacked
// from (the run stopped before it deleted the bundle), not a new bundle of
// the same name that came in since.
bool StagedBundleStillThere(const std::string& stage);
// Deletes the stage with whatever it holds.
void RemoveBundleStage(const std::string& stage);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_BUNDLE_STAGE_H_
