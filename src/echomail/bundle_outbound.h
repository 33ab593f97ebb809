// BundleOutbound: at the end of an import or export, every link packet in
// the given directory (the scratch directory, or the import's own) goes
// into its node's outbound, unchanged as a raw packet or added to the
// node's ArcMail bundle of the day, and is listed in the node's flow file.
// Each packet goes there as a send job (send_job.h), so that a run that
// stops half way neither loses it nor sends it twice. The node's busy flag
// is held while its outbound files change; the mail of a busy node waits in
// the held-mail directory and goes out with the next run's bundling.
#ifndef KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_
#define KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_

#include <string>

namespace kelvo {

// dir empty: the scratch directory. Without packets, only what earlier runs
// left on its way and the held mail go out, and dir is not looked at.
void BundleOutbound(const std::string& dir = "", bool packets = true);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_
