// BundleOutbound: at the end of an import or export, every link packet in
// the scratch directory goes into its node's outbound, unchanged as a raw
// packet or added to the node's ArcMail bundle of the day, and is listed in
// the node's flow file. The node's busy flag is held while its outbound
// files change; the mail of a busy node waits in the held-mail directory
// and goes out with the next run's bundling.
#ifndef KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_
#define KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_

namespace kelvo {

void BundleOutbound();

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_BUNDLE_OUTBOUND_H_
