// The packet reader on an arbitrary file: every message it gives keeps the
// limits of its fields, its lines hold no line ends, and a packet of any
// bytes ends.
#include <string>
#include <vector>

#include "echomail/pkt_fixture.h"
#include "echomail/pkt_reader.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void Seeds(fuzz::SeedWriter& seeds) {
  using test::FixtureMsg;
  FixtureMsg echo;
  echo.text = "AREA:FIDO.TEST\r\x01MSGID: 2:500/1 12345678\r\x01PID: test\rHello there,\r" +
              std::string(100, 'x') + " a line longer than 79 characters, with a blank " +
              std::string(30, 'y') + "\r--- \r * Origin: here (2:500/1)\rSEEN-BY: 500/1 10\r"
              "\x01PATH: 500/1\r";
  FixtureMsg net;
  net.to = "Sysop";
  net.text = "\x01INTL 2:500/10 2:500/1\r\x01" "FMPT 3\r\x01TOPT 7\rNetmail\n\r\x8d";
  FixtureMsg empty;
  empty.text = "";
  const std::string packet = test::PacketBytes({echo, net, empty});
  seeds.Add("three.pkt", packet);
  seeds.Add("cut.pkt", packet.substr(0, packet.size() / 2));
  seeds.Add("header.pkt", packet.substr(0, kPktHeaderSize));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPKTReader reader;
  if (!reader.OpenPacket(fuzz::WriteScratchFile("in.pkt", data, size))) {
    FUZZ_CHECK(!reader.IsOpen);
    return 0;
  }
  FUZZ_CHECK(size >= kPktHeaderSize);
  FUZZ_CHECK(reader.PktPass.size() <= kPktPasswordMax);
  size_t messages = 0;
  size_t end_before = kPktHeaderSize;
  while (reader.ReadMessage()) {
    // Each message takes at least its header.
    FUZZ_CHECK(++messages <= size / kPktMsgHeaderSize);
    FUZZ_CHECK(reader.ToName.size() <= kPktToNameMax);
    FUZZ_CHECK(reader.FromName.size() <= kPktFromNameMax);
    FUZZ_CHECK(reader.Subject.size() <= kPktSubjectMax);
    FUZZ_CHECK(reader.AreaTag.size() <= kPktAreaTagMax);
    // Lines come whole: no line end inside one, never more lines (each but
    // the last ended by a byte of the file) or text than the file holds.
    FUZZ_CHECK(static_cast<size_t>(reader.LineCount()) <= size);
    size_t text = 0;
    for (const std::string& line : reader.Lines) {
      FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
      text += line.size();
    }
    FUZZ_CHECK(text <= size);
    FUZZ_CHECK(reader.PacketPosition() <= reader.PacketSize());
    // The message's bytes, as a refused one is kept: from its header on,
    // within the file, each message right after the one before.
    FUZZ_CHECK(reader.MsgBegin == static_cast<int64_t>(end_before));
    FUZZ_CHECK(reader.MsgBegin + static_cast<int64_t>(kPktMsgHeaderSize) <= reader.MsgEnd);
    FUZZ_CHECK(reader.MsgEnd <= static_cast<int64_t>(size));
    end_before = static_cast<size_t>(reader.MsgEnd);
  }
  reader.ClosePacket();
  return 0;
}
