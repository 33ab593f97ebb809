// Writing FTN packets: the headers this system starts its packets with, and
// TPktWriter, which creates a packet or appends to an existing one and
// writes packed messages into it. Every write error is kept and reported by
// Finish, so that a packet that did not reach the disk whole is known.
#ifndef KELVO_ECHOMAIL_PKT_WRITER_H_
#define KELVO_ECHOMAIL_PKT_WRITER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/net_address.h"
#include "common/result.h"
#include "echomail/pkt_types.h"

namespace kelvo {

// "DD NNN YY  HH:II:SS", the date of a packed message.
std::string FormatPktDate(const TDateTimeRec& dt);

// A type 2+ header from orig to dest, started at now (month 0-11), with the
// password cut to 8 characters and NUL-padded.
TPktHeader MakePktHeader(const TNetAddress& orig, const TNetAddress& dest,
                         std::string_view password, const TDateTimeRec& now);
// A message header of type 2: the net and node of orig and dest, the
// attribute bits and the date written.
TPktMsgHeader MakePktMsgHeader(const TNetAddress& orig, const TNetAddress& dest,
                               uint16_t attribute, const TDateTimeRec& written);

class TPktWriter {
 public:
  explicit TPktWriter(int32_t buf_size = 16384);
  TPktWriter(const TPktWriter&) = delete;
  TPktWriter& operator=(const TPktWriter&) = delete;
  ~TPktWriter();  // abandons an unfinished packet (no end bytes)

  // Starts a new packet and writes its header; fails when a file of that
  // name exists (it is never replaced) or cannot be created.
  TResult Create(const std::string& name, const TPktHeader& header);
  // Opens an existing packet to add messages over its two end bytes; false,
  // leaving the file untouched, when it is no packet (shorter than a header
  // and the end bytes, not version 2, or not ending where its messages end,
  // with two zero bytes). What is added goes in behind the end bytes and
  // they are written over last (Finish), so that a run that stops on the way
  // leaves the packet as it was, whatever follows its end.
  bool OpenAppend(const std::string& name);

  // One packed message: the header, the to and from names (at most 35
  // bytes each) and the subject (at most 71) each ended by a NUL, the text
  // lines (and the trailer line when not empty) each ended by a CR, and the
  // NUL that ends the text. NUL bytes inside a field are left out, since
  // they would end it early.
  TResult WriteMessage(const TPktMsgHeader& header, std::string_view to,
                       std::string_view from, std::string_view subject,
                       std::span<const std::string> lines, std::string_view trailer = {});
  // The same with what follows the header packed by PackBody, so that a
  // message that goes to several nodes is packed once.
  TResult WriteMessage(const TPktMsgHeader& header, std::string_view body);
  // What WriteMessage writes after the header, into *body.
  static void PackBody(std::string_view to, std::string_view from, std::string_view subject,
                       std::span<const std::string> lines, std::string_view trailer,
                       std::string* body);
  // Writes out what the buffer holds; fails when a write failed (now or
  // before).
  TResult Flush();
  // Writes the two zero bytes that end the packet and closes it; fails when
  // any write or the close failed. A packet opened with OpenAppend that
  // failed is cut back to what it held before, ending as it did.
  TResult Finish();
  // Closes without the end bytes; a packet opened with OpenAppend is cut
  // back to what it held before.
  void Abandon();

  bool IsOpen() const { return Buffer != nullptr; }
  bool Failed() const { return HadError; }
  int64_t Size();
  const std::string& FileName() const { return Name; }

 private:
  bool WriteBytes(const void* data, size_t size);
  // The failure so far, as a result.
  TResult Outcome() const;
  void RollBack();

  int32_t BufSize;
  std::unique_ptr<TFileBuffer> Buffer;
  std::string Name;
  std::string Scratch;
  bool HadError = false;
  int ErrorCode = 0;  // of the first failure
  int64_t AppendedAt = -1;  // size before OpenAppend, -1 for a new packet
  // An append holds back the first two bytes it adds (the type of its
  // first message) until Finish writes them over the old end bytes.
  uint8_t Head[2] = {0, 0};
  size_t HeadToHold = 0;
  bool HeadWritten = false;  // Finish went on to write it
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_PKT_WRITER_H_
