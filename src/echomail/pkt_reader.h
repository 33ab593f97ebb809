// TPKTReader reads an FTN packet message by message into memory: the packet
// header with its addresses and password, then for each message its header,
// names, subject, date, area tag, text lines (kludges included, the "AREA:"
// line not) and the dupe key. It is safe on any bytes: a truncated or
// hostile packet ends where its data ends, and every field keeps its limit.
//
// AreaFix replies use a second reader without a packet: the caller fills
// PktHeader, MsgHeader and the names and collects the text with AddLine.
#ifndef KELVO_ECHOMAIL_PKT_READER_H_
#define KELVO_ECHOMAIL_PKT_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/net_address.h"
#include "echomail/pkt_types.h"

namespace kelvo {

// The date a packed message's date field gives, with its seconds: the form
// of FTS-0001 ("DD Mon YY  HH:MM:SS") or the older SEAdog one ("Www DD Mon
// YY HH:MM"); false when the field is neither.
bool ParsePktDate(const char (&field)[20], TDateTimeRec* written);

class TPKTReader {
 public:
  TPKTReader();
  TPKTReader(const TPKTReader&) = delete;
  TPKTReader& operator=(const TPKTReader&) = delete;
  ~TPKTReader();

  // Opens the file (shared read) and reads its header; false when it cannot
  // be opened or is no packet (shorter than a header, or not version 2).
  bool OpenPacket(const std::string& name);
  // Reads the next message into the fields; false at the end of the packet.
  bool ReadMessage();
  void ClosePacket();
  void ClearLines();
  // Appends a line of a composed reply, cut to 79 characters, while there
  // are fewer than 10000.
  void AddLine(std::string_view text);
  int LineCount() const { return static_cast<int>(Lines.size()); }

  // Reads the messages from bytes, the packet's contents from offset start
  // on (just after its header), instead of from a file: the header fields
  // are the caller's to set. For parsing apart from the file (TPktPrefetch).
  void OpenBytes(std::vector<uint8_t> bytes, int64_t start);

  // Bytes of the open packet consumed so far, and its size (progress).
  int64_t PacketPosition() const;
  int64_t PacketSize() const { return FileSize; }

  TPktHeader PktHeader{};
  TNetAddress PktOrig, PktDest;
  std::string PktPass;
  // What ReadMessage reads of each message (TPktPrefetch carries every one
  // of these fields, and none else, from its reader to the toss's).
  TNetAddress MsgOrig, MsgDest;
  TPktMsgHeader MsgHeader{};
  std::string ToName, FromName, Subject;
  std::string DateText;  // MM/DD/YY
  std::string TimeText;  // HH:MM
  std::vector<std::string> Lines;
  std::string AreaTag;   // the echo tag, or "NETMAIL"
  TDupeKey DupeKey{};
  // Where the message lies in the packet: from its header to just after
  // the NUL that ends its text.
  int64_t MsgBegin = 0, MsgEnd = 0;
  bool IsOpen = false;

 private:
  // Next byte of the packet, or -1 at its end.
  int NextByte() {
    if (ChunkPos < ChunkLen) return Chunk[ChunkPos++];
    return Refill();
  }
  int Refill();
  // Makes sure the chunk holds an unread byte; false at the end.
  bool Fill();
  bool ReadBytes(void* dest, size_t count);
  void ReadCString(std::string& dest, size_t max);
  void NewLine();
  void ApplyFirstLine(std::string& line);
  // The addressing kludges of the message being read, and what they give.
  void NoteKludge(const std::string& line);
  void ApplyAddresses();
  void ParseDate();
  void ComputeDupeKey();

  std::unique_ptr<TFileBuffer> PktFile;
  std::vector<uint8_t> Chunk;
  size_t ChunkPos = 0;
  size_t ChunkLen = 0;
  int64_t ChunkStart = 0;
  int64_t FileSize = 0;
  bool AtEnd = false;
  struct TMsgKludges {
    bool HaveIntlDest = false, HaveIntlOrig = false, HaveMsgId = false;
    bool HaveFmpt = false, HaveTopt = false;
    TNetAddress IntlDest, IntlOrig, MsgId;
    uint16_t Fmpt = 0, Topt = 0;
  };
  TMsgKludges Kludges;
  // Line strings kept for reuse (as many as an everyday message has), so
  // that reading does not allocate per line.
  std::vector<std::string> Spare;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_PKT_READER_H_
