// TPktPrefetch reads the messages of a packet ahead of the toss, on a thread
// of its own: parsing a message and computing its dupe key depend on nothing
// the toss does, so they run beside the storing and forwarding of the
// messages before it. The toss takes the messages in packet order, each
// moved into the fields of its own reader as if that reader had read it, and
// does everything else (storing, numbering, the duplicate ring, journals,
// forwarding, the log) in the same order as without it.
//
// The packet's bytes are read on the caller's thread, in one read, before
// the thread starts; the thread only parses memory, and never calls the Env,
// the log or anything shared.
#ifndef KELVO_ECHOMAIL_PKT_PREFETCH_H_
#define KELVO_ECHOMAIL_PKT_PREFETCH_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "echomail/pkt_reader.h"

namespace kelvo {

// The number of threads the toss may use: the setting, or (0) one per core.
int TossThreads(int32_t setting);

class TPktPrefetch {
 public:
  TPktPrefetch() = default;
  TPktPrefetch(const TPktPrefetch&) = delete;
  TPktPrefetch& operator=(const TPktPrefetch&) = delete;
  ~TPktPrefetch() { Stop(); }

  // Starts reading the messages of file, whose header reader has read (its
  // header fields as the toss takes them: zones filled in). False, with
  // nothing started, when the file cannot be read whole in one read or is
  // larger than max_bytes: then the reader goes on alone.
  bool Start(const std::string& file, const TPKTReader& reader, int64_t max_bytes);
  // The next message into reader's message fields; false at the packet's end.
  bool Next(TPKTReader& reader);
  // Bytes of the packet consumed up to the message last taken.
  int64_t Position() const { return Taken; }
  // Ends the thread (a packet the toss stopped early is not read further).
  void Stop();
  bool Running() const { return Thread.joinable(); }

 private:
  struct TMsg {
    TNetAddress MsgOrig, MsgDest;
    TPktMsgHeader MsgHeader{};
    std::string ToName, FromName, Subject, DateText, TimeText, AreaTag;
    std::vector<std::string> Lines;
    TDupeKey DupeKey{};
    int64_t MsgBegin = 0, MsgEnd = 0;
    int64_t Position = 0;
  };
  static void Swap(TMsg& m, TPKTReader& r);
  void Run();

  // Messages read ahead at most: enough to keep the thread busy, bounded so
  // that a long packet costs bounded memory.
  static constexpr size_t kAhead = 64;
  static constexpr size_t kBlock = 16;

  TPKTReader Parser;  // the thread's own
  std::thread Thread;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::deque<std::unique_ptr<TMsg>> Ready;  // in packet order
  std::vector<std::unique_ptr<TMsg>> Free;  // taken, their room kept
  // The caller's own: the block it takes from, and what it has taken.
  std::deque<std::unique_ptr<TMsg>> Taking;
  std::vector<std::unique_ptr<TMsg>> Given;
  bool Done = false;  // the thread read the packet's end
  bool Stopping = false;
  int64_t Taken = 0;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_PKT_PREFETCH_H_
