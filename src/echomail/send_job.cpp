#include "echomail/send_job.h"

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "echomail/link_packets.h"
#include "platform/env.h"
#include "runner/globals.h"

namespace kelvo {
namespace {

// The job in the directory name of the root: the link packet's name, or
// that name and a counter when the name was taken.
bool JobOf(const std::string& name, TSendJob* job) {
  std::string link = WordGet(1, name, '.') + "." + WordGet(2, name, '.');
  if (!ParseLinkPacketName(link, &job->Index)) return false;
  job->Dir = SendJobRoot() + name + "/";
  job->LinkName = link;
  job->Packet = job->Dir + StripExt(link) + ".pkt";
  return true;
}

}  // namespace

bool StartSendJob(const std::string& file, const std::string& link_name, TSendJob* job) {
  if (!MakePath(SendJobRoot())) return false;
  for (int i = 0; i < 1000; ++i) {
    std::string name = link_name + (i == 0 ? "" : "." + IntToStr(i));
    if (DirExists(SendJobRoot() + name) || FileExist(SendJobRoot() + name)) continue;
    if (!JobOf(name, job) || CurrentEnv()->CreateDir(SendJobRoot() + name) != kIoOk) return false;
    if (MoveFile(file, job->Packet)) return true;
    // An empty job that stays is ended by the next bundling (no packet).
    (void)CurrentEnv()->RemoveDir(SendJobRoot() + name);
    return false;
  }
  return false;
}

std::vector<TSendJob> SendJobs() {
  std::vector<TSendJob> jobs;
  for (const DirEntry& e : ListDirectory(SendJobRoot())) {
    TSendJob job;
    if (e.is_dir && JobOf(e.name, &job)) jobs.push_back(job);
  }
  return jobs;
}

bool HasSendJobs() { return !SendJobs().empty(); }

bool ReadSendTarget(const TSendJob& job, std::string* target, int64_t* before) {
  std::string text;
  if (!ReadFileHead(job.Dir + kSendTargetFile, 1024, &text)) return false;
  // Only a note written whole counts: two lines, each ended.
  size_t first = text.find("\r\n");
  if (first == std::string::npos || first == 0) return false;
  size_t second = text.find("\r\n", first + 2);
  if (second == std::string::npos) return false;
  *target = text.substr(0, first);
  return TryStrToInt(text.substr(first + 2, second - first - 2), before);
}

TResult WriteSendTarget(const TSendJob& job, const std::string& target, int64_t before) {
  std::string text = target + "\r\n" + IntToStr(before) + "\r\n";
  return ReplaceFileBytes(job.Dir + kSendTargetFile, text.data(), text.size());
}

TResult ForgetSendTarget(const TSendJob& job) {
  const std::string note = job.Dir + kSendTargetFile;
  if (!FileExist(note)) return TResult();
  return TResult::Of(CurrentEnv()->DeleteFile(note), "delete", note);
}

// What stays of a job without its packet is ended again by the next
// bundling.
void EndSendJob(const TSendJob& job) {
  CleanDirectory(job.Dir);
  (void)CurrentEnv()->RemoveDir(StripRight(job.Dir, '/'));
}

}  // namespace kelvo
