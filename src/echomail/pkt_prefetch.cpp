/*
 * Parses a packet's messages on a worker thread and hands them to the caller in packet order.
 * Start loads the bytes after the packet header into memory, Run parses them into blocks, and Next
 * swaps one message at a time into the caller's reader. Message objects circulate through Ready,
 * Taking, Given and Free, so their strings are reused. Next needs a successful Start before it,
 * since only Run can end its wait.
 */
#include "echomail/pkt_prefetch.h"

#include <utility>

#include "platform/env.h"

namespace kelvo {

int TossThreads(int32_t setting) {
  if (setting > 0) return setting;
  // Zero means the core count is unknown; a negative setting also comes here.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

bool TPktPrefetch::Start(const std::string& file, const TPKTReader& reader, int64_t max_bytes) {
  Stop();
  const int64_t start = sizeof(TPktHeader);
  const int64_t size = reader.PacketSize();
  if (size < start || size - start > max_bytes) return false;
  std::unique_ptr<File> f;
  OpenOptions o;
  o.access = Access::kRead;
  if (CurrentEnv()->OpenFile(file, o, &f) != kIoOk) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size - start));
  bool ok = f->Seek(start) == kIoOk;
  // A read may return fewer bytes than asked for; one that returns none before the end fails the
  // start.
  for (size_t at = 0; ok && at < bytes.size();) {
    size_t got = 0;
    ok = f->Read(bytes.data() + at, bytes.size() - at, &got) == kIoOk && got > 0;
    at += got;
  }
  (void)f->Close();  // read only: nothing to write out
  if (!ok) return false;
  Parser.OpenBytes(std::move(bytes), start);
  // OpenBytes parses no header, and messages without addresses of their own take theirs from these
  // fields.
  Parser.PktHeader = reader.PktHeader;
  Parser.PktOrig = reader.PktOrig;
  Parser.PktDest = reader.PktDest;
  Parser.PktPass = reader.PktPass;
  Done = false;
  Stopping = false;
  Taken = start;
  Thread = std::thread([this] { Run(); });
  return true;
}

// Messages go over in blocks, each block under one lock, so that the two
// threads meet once per block and not once per message.
void TPktPrefetch::Run() {
  std::vector<std::unique_ptr<TMsg>> block;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(Mutex);
      // The limit is tested before a block is parsed, so 63 waiting messages can grow to 79.
      Changed.wait(lock, [this] { return Stopping || Ready.size() < kAhead; });
      if (Stopping) return;
      while (block.size() < kBlock && !Free.empty()) {
        block.push_back(std::move(Free.back()));
        Free.pop_back();
      }
    }
    while (block.size() < kBlock) block.push_back(std::make_unique<TMsg>());
    size_t read = 0;
    bool more = true;
    // Room is tested first, so no message is parsed without a place to put it.
    while (read < block.size() && (more = Parser.ReadMessage())) {
      Swap(*block[read], Parser);
      block[read]->Position = Parser.PacketPosition();
      ++read;
    }
    std::lock_guard<std::mutex> lock(Mutex);
    for (size_t i = 0; i < read; ++i) Ready.push_back(std::move(block[i]));
    block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read));
    // Set under the lock that delivers the last messages, so Next cannot see the end and miss
    // them.
    if (!more) Done = true;
    Changed.notify_all();
    if (!more) return;
  }
}

bool TPktPrefetch::Next(TPKTReader& reader) {
  // Taking and Given belong to the caller's thread, so the lock is needed only when a block runs
  // out.
  if (Taking.empty()) {
    std::unique_lock<std::mutex> lock(Mutex);
    for (std::unique_ptr<TMsg>& m : Given) Free.push_back(std::move(m));
    Given.clear();
    Changed.notify_all();
    Changed.wait(lock, [this] { return !Ready.empty() || Done; });
    while (!Ready.empty()) {
      Taking.push_back(std::move(Ready.front()));
      Ready.pop_front();
    }
    Changed.notify_all();
    if (Taking.empty()) return false;
  }
  std::unique_ptr<TMsg> m = std::move(Taking.front());
  Taking.pop_front();
  Swap(*m, reader);
  // Counts only what the caller took, however far the thread has parsed.
  Taken = m->Position;
  Given.push_back(std::move(m));
  return true;
}

void TPktPrefetch::Stop() {
  if (Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
      Changed.notify_all();
    }
    Thread.join();
  }
  // Only after the join may the parser and queues be touched without the lock.
  Parser.ClosePacket();
  Ready.clear();
  Taking.clear();
  Given.clear();
  Done = false;
  Stopping = false;
}

void TPktPrefetch::Swap(TMsg& m, TPKTReader& r) {
  std::swap(m.MsgOrig, r.MsgOrig);
  std::swap(m.MsgDest, r.MsgDest);
  std::swap(m.MsgHeader, r.MsgHeader);
  m.ToName.swap(r.ToName);
  m.FromName.swap(r.FromName);
  m.Subject.swap(r.Subject);
  m.DateText.swap(r.DateText);
  m.TimeText.swap(r.TimeText);
  m.AreaTag.swap(r.AreaTag);
  m.Lines.swap(r.Lines);
  std::swap(m.DupeKey, r.DupeKey);
  std::swap(m.MsgBegin, r.MsgBegin);
  std::swap(m.MsgEnd, r.MsgEnd);
}

}  // namespace kelvo
