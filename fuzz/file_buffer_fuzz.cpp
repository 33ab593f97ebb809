// The buffered record file on a file holding part of the input, driven by
// the rest: reads, writes, seeks, truncation and reopening in every mode,
// with small and odd buffer and record sizes. A plain copy of the file kept
// beside it must agree with every result, and with the disk after each
// flush and close.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// What the file holds and where the buffer stands, as plain bytes.
struct Model {
  std::string bytes;
  int64_t pos = 0;

  int64_t Size() const { return static_cast<int64_t>(bytes.size()); }
  // One read gives at most one buffer and stops at the end of the file: with 10 bytes, pos 7,
  // count 8 and a buffer of 4 it gives 3 bytes. A count below 1 or a position past the end gives
  // nothing and leaves pos alone.
  std::string Read(int64_t count, int32_t buf_size) {
    int64_t n = std::min<int64_t>({count, buf_size, std::max<int64_t>(0, Size() - pos)});
    if (n <= 0) return "";
    std::string r = bytes.substr(static_cast<size_t>(pos), static_cast<size_t>(n));
    pos += n;
    return r;
  }
  void Write(const std::string& b) {
    // An empty write must return before the resize, or it would lengthen the file when pos is past
    // the end.
    if (b.empty()) return;
    // A write past the end fills the gap with zeros: 2 bytes at position 6 of a 4-byte file make 8
    // bytes, with zeros at 4 and 5.
    if (pos > Size()) bytes.resize(static_cast<size_t>(pos), '\0');
    // The replace overwrites what is there and appends the rest: 5 bytes at position 8 of 10 make
    // 13.
    bytes.replace(static_cast<size_t>(pos), b.size(), b);
    pos += static_cast<int64_t>(b.size());
  }
};

// Does each operation on both the real buffer Fb and the model M and compares the results. The
// content given must already be in the file called name, as nothing here writes it; Open comes
// first, then the steps, then Finish.
class Driver {
 public:
  Driver(FuzzedDataProvider& in, int32_t buf_size, int32_t rec_size, const std::string& name,
         std::string content)
      : In(in),
        BufSize(buf_size),
        RawRecSize(rec_size),
        RecSize(std::max(rec_size, 1)),
        Name(name),
        Fb(buf_size) {
    M.bytes = std::move(content);
  }

  // Creating empties the file, so the model is emptied too; appending starts at the end, the other
  // modes at 0. The raw record size is passed on, to see that the buffer itself raises sizes below
  // 1.
  void Open(TBufferMode mode) {
    FUZZ_CHECK(Fb.Open(Name, RawRecSize, mode, kShareFull));
    if (mode == bmCreate) M.bytes.clear();
    M.pos = mode == bmAppend ? M.Size() : 0;
  }

  void Step() {
    switch (In.ConsumeIntegralInRange(0, 11)) {
      // The range takes in a negative count, zero, and counts of more than two buffers.
      case 0: ReadBlock(In.ConsumeIntegralInRange<int32_t>(-1, 2 * BufSize + 2)); break;
      case 1: {
        // A record larger than the buffer is never read whole: with 300 and 64 the model gives 64
        // bytes, so ReadRecord must return false, yet those 64 bytes must be right and the
        // position moves by 64.
        std::string want = M.Read(RecSize, BufSize);
        std::string got(static_cast<size_t>(RecSize), '\0');
        FUZZ_CHECK(Fb.ReadRecord(got.data()) == (want.size() == static_cast<size_t>(RecSize)));
        FUZZ_CHECK(got.compare(0, want.size(), want) == 0);
        break;
      }
      case 2: {
        std::string want = M.Read(1, BufSize);
        // The end of the file reads as 0, just like a zero byte; the position check after the
        // switch tells the two apart.
        FUZZ_CHECK(Fb.ReadChar() == (want.empty() ? 0 : static_cast<uint8_t>(want[0])));
        break;
      }
      case 3: {
        std::string b = In.ConsumeBytesAsString(
            In.ConsumeIntegralInRange<size_t>(0, 2 * static_cast<size_t>(BufSize) + 2));
        FUZZ_CHECK(Fb.WriteBlock(b.data(), static_cast<int32_t>(b.size())));
        M.Write(b);
        break;
      }
      case 4: {
        std::string b = In.ConsumeBytesAsString(static_cast<size_t>(RecSize));
        // The input may run out within the record, so the rest is padded to the full size that
        // WriteRecord takes.
        b.resize(static_cast<size_t>(RecSize), 'r');
        FUZZ_CHECK(Fb.WriteRecord(b.data()));
        M.Write(b);
        break;
      }
      case 5: {
        // Seeking past the end is allowed and does not change the size; a later write or
        // truncation there does.
        int64_t offset = In.ConsumeIntegralInRange<int64_t>(-2, M.Size() + 3 * BufSize);
        bool ok = Fb.Seek(offset);
        if (offset >= 0) {
          FUZZ_CHECK(ok);
          M.pos = offset;
        } else {
          // A refused seek leaves the buffer somewhere in the file.
          FUZZ_CHECK(!ok);
          M.pos = Fb.Position();
        }
        break;
      }
      case 6: {
        int64_t rec = In.ConsumeIntegralInRange<int64_t>(0, M.Size() / RecSize + 3);
        FUZZ_CHECK(Fb.SeekRecord(rec));
        M.pos = rec * RecSize;
        break;
      }
      case 7:
        FUZZ_CHECK(Fb.Size() == M.Size());
        // An incomplete record at the end is not counted: 10 bytes with records of 4 make 2.
        FUZZ_CHECK(Fb.RecordCount() == M.Size() / RecSize);
        break;
      case 8:
        FUZZ_CHECK(Fb.Eof() == (M.pos >= M.Size()));
        break;
      case 9:
        FUZZ_CHECK(Fb.Flush());
        // The disk is compared just after a flush or close, as written bytes may wait in the
        // buffer until then.
        FUZZ_CHECK(fuzz::ReadWholeFile(Name) == M.bytes);
        break;
      case 10:
        FUZZ_CHECK(Fb.Truncate());
        // Truncation sets the size to the position, which can also lengthen the file: at position
        // 6 a 4-byte file gets two zeros.
        M.bytes.resize(static_cast<size_t>(M.pos), '\0');
        break;
      case 11:
        FUZZ_CHECK(Fb.Close());
        FUZZ_CHECK(fuzz::ReadWholeFile(Name) == M.bytes);
        Open(static_cast<TBufferMode>(In.ConsumeIntegralInRange(1, 4)));
        break;
    }
    // Checked after every operation, so a position that drifts is caught at the step that caused
    // it.
    FUZZ_CHECK(Fb.Position() == M.pos);
  }

  void Finish() {
    FUZZ_CHECK(Fb.Close());
    FUZZ_CHECK(fuzz::ReadWholeFile(Name) == M.bytes);
  }

 private:
  void ReadBlock(int32_t count) {
    std::string want = M.Read(count, BufSize);
    // The size is kept from going negative for a count of -1, for which the read must return 0.
    std::string got(static_cast<size_t>(std::max(count, 0)), '\0');
    FUZZ_CHECK(Fb.ReadBlock(got.data(), count) == static_cast<int32_t>(want.size()));
    FUZZ_CHECK(got.compare(0, want.size(), want) == 0);
  }

  FuzzedDataProvider& In;
  const int32_t BufSize;
  const int32_t RawRecSize;
  const int32_t RecSize;
  const std::string Name;
  TFileBuffer Fb;
  Model M;
};

// Data files of the sample tree; their last bytes become the operations.
void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("pelmar.dat");
  seeds.AddSampleFile("kelvo.ini");
  seeds.AddSampleFile("data/mbases.dat");
  seeds.AddSampleFile("data/users.dat");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The first choice favours tiny buffers, where reads and writes cross the buffer's edge often.
  const int32_t buf_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 64)
                                            : in.ConsumeIntegralInRange<int32_t>(1, 4096);
  // Record sizes below 1 count as 1.
  const int32_t rec_size = in.ConsumeIntegralInRange<int32_t>(-1, 300);
  // The provider takes bytes from the front of the input and numbers from its end, so the file
  // begins as the sample did and what is left drives the steps.
  std::string content = in.ConsumeBytesAsString(
      in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes()));
  // The file must be written before content is moved into the driver below.
  const std::string name = fuzz::WriteScratchFile("records.dat", content);

  Driver d(in, buf_size, rec_size, name, std::move(content));
  d.Open(in.ConsumeBool() ? bmOpen : bmAppend);
  // An exhausted provider returns the lowest value of a range, which would repeat the same read of
  // -1 bytes, so the loop ends with the input; the 200 bounds the time of one run.
  for (int steps = 0; steps < 200 && in.remaining_bytes() > 0; ++steps) d.Step();
  d.Finish();
  return 0;
}
