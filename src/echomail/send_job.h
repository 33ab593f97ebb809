// Send jobs: one link packet on its way into the outbound. The bundling
// first moves the packet into a directory of its own under the system
// directory's "outsend/" (which, unlike the scratch directory, no start
// empties), under the name it is sent with, and notes there where it goes
// (the bundle, with the bundle's size before the packet went in, or the
// raw packet's name in the outbound) before it changes anything in the
// outbound. A run that stops half way leaves the job behind, and the next
// bundling finishes it first: the packet goes where the note says, once.
#ifndef KELVO_ECHOMAIL_SEND_JOB_H_
#define KELVO_ECHOMAIL_SEND_JOB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/at_rest_files.h"

namespace kelvo {

struct TSendJob {
  std::string Dir;       // with "/"
  std::string LinkName;  // the link packet's name: its base and its node's Index
  int32_t Index = 0;
  std::string Packet;    // Dir + base + ".pkt"
};

// Moves the link packet file, named link_name, into a new job; false, and
// the file stays, when that failed.
[[nodiscard]] bool StartSendJob(const std::string& file, const std::string& link_name, TSendJob* job);
// The jobs an earlier bundling left.
std::vector<TSendJob> SendJobs();
bool HasSendJobs();

// Where the job's packet goes: a bundle (with its size before) or a raw
// packet's name. False when that is not noted yet.
bool ReadSendTarget(const TSendJob& job, std::string* target, int64_t* before);
TResult WriteSendTarget(const TSendJob& job, const std::string& target, int64_t before);
// The note goes: the packet did not get where it said, and the next
// bundling plans the job anew.
TResult ForgetSendTarget(const TSendJob& job);
// The packet has gone where it was to go: the job goes.
void EndSendJob(const TSendJob& job);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_SEND_JOB_H_
