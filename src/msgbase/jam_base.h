// TJamBase reads, composes, deletes and renumbers the messages of one JAM
// message base (".jhr" headers, ".jdt" texts, ".jdx" index, ".jlr" last-read
// records). The rest of the program sees a message as kludge lines followed
// by text lines: kludge lines become subfields when a message is composed
// and are rendered from them again when it is read.
//
// Reading: SeekFromNumber, then while HasCurrentMsg: LoadCurrentMsg,
// BeginTextRead, NextTextLine until TextDone, SeekNextMsg. Writing:
// BeginNewMsg, the setters, PutKludge/PutLine in the order the lines shall
// appear, SaveNewMsg. One instance keeps the base open across any number of
// both; reading and composing share the instance's state, so a message is
// read completely before the next is composed and saved before the next is
// read.
//
// Other JAM software writes the same bases at the same time. Every change
// runs between LockHeader and UnlockHeader: the outermost lock takes the
// record write lock on the first byte of ".jhr" that JAM software here uses
// and re-reads the header info; the outermost unlock writes it back and
// releases the lock. Record locks belong to the process and vanish when any
// descriptor of the file closes, so an instance keeps one descriptor per
// ".jhr" (and two instances of one process should not open the same base).
//
// Reading trusts nothing in the files: a subfield length, text offset or
// index entry that points outside its file ends that data there.
//
// A writer that saves many messages under one lock (the import) can have
// the appends wait in memory (SetDeferAppends): each of the three files then
// gets one write per flush instead of one per message, texts and headers
// first and the index entries last, so that an entry never points at what is
// not there yet. Until then the instance reads the waiting bytes as if they
// were in the files.
#ifndef KELVO_MSGBASE_JAM_BASE_H_
#define KELVO_MSGBASE_JAM_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/net_address.h"
#include "common/result.h"
#include "msgbase/jam_file.h"
#include "msgbase/jam_records.h"

namespace kelvo {

// Result codes besides the operating system's file codes.
constexpr int kJamLockFailed = 5;      // the header-info lock could not be had
constexpr int kJamNoWorkBuffer = 500;  // CreateBase could not get its buffer
constexpr int kJamBaseFull = 501;      // an offset would not fit the 32-bit fields
constexpr int kJamNotLoaded = 502;     // no header of the current message is loaded

class TJamBase {
 public:
  TJamBase();
  TJamBase(const TJamBase&) = delete;
  TJamBase& operator=(const TJamBase&) = delete;
  // Closes the files when the caller has not.
  ~TJamBase();

  // --- the base and its files
  // Path without extension; the first 124 characters are kept.
  void SetBasePath(std::string_view path);
  const std::string& BasePath() const { return BasePathStr; }
  void SetSpillFile(std::string_view name);
  // Finishes first a replacement of the base's files that a pack committed
  // but could not complete (base_replace.h); fails when that still fails.
  bool OpenBase();
  void CloseBase();
  // A new, empty base (existing files are emptied). Not while open.
  TResult CreateBase();
  bool IsOpen() const { return Jhr.IsOpen(); }

  TResult LockHeader();
  TResult UnlockHeader();
  // While locked: writes the header info now, as the unlock would, so that
  // the files are whole while the lock is kept on (the unlock then writes
  // it only if it changed again). Success when no write was due.
  TResult WriteLockedHeaderInfo();
  const TJamHeaderInfo& HeaderInfo() const { return Info; }
  uint32_t ActiveMsgCount() const { return Info.ActiveMsgs; }
  // Under the lock: the messages the index holds, counted in ".jdx" itself
  // (entries that point at a header inside ".jhr"; one with the recipient
  // CRC of an empty To counts unless its header is deleted). Header counts cannot be
  // trusted: other JAM software writes garbage there, and a run killed
  // under a long lock leaves the count it read.
  bool CountIndexedMessages(uint32_t* count);
  // Under the lock: the header info's active count set to what the index
  // holds (written at the unlock); *was is the count it had. An index entry
  // of a deleted message that was only half cleared is cleared now.
  TResult RecountActiveMsgs(uint32_t* was);
  uint32_t BaseMsgNumber() const { return Info.BaseMsgNum; }

  // --- numbers and seeking
  // Base message number + entries in ".jdx" - 1.
  int64_t HighMsgNumber();
  // Under the header lock: the number SaveNewMsg gives the next message
  // (looking at ".jdx" only when its size is not known exactly).
  int64_t NextMsgNumber();
  bool HasCurrentMsg();
  int64_t CurrentNumber() const { return Current; }
  void SeekFromNumber(int64_t n);
  void SeekNextMsg();
  void SeekPrevMsg();
  // Current := n exactly, even when the seeks would pass over it (a message
  // saved with an empty To); true when that number is in the base.
  bool SeekExactNumber(int64_t n);

  // --- reading
  // The fixed header and subfields of the current message (not rendered).
  bool LoadCurrentHeader();
  // LoadCurrentHeader, then names, subject, addresses and kludge lines from
  // the subfields.
  bool LoadCurrentMsg();
  void BeginTextRead();
  // BeginTextRead without the kludge lines rendered from the subfields: the
  // stored text alone.
  void BeginBodyRead();
  char NextTextChar();
  bool TextDone() const;
  // The next line, whole however long, without its line end: a line ends
  // at CR, at CR LF or at a lone LF; NUL bytes are left out, every other
  // byte is kept.
  std::string NextTextLine();
  // The same into line (its room kept for the next one).
  void NextTextLine(std::string& line);
  // The stored text of the loaded message as its bytes lie in ".jdt";
  // false when it could not be read.
  bool ReadBody(std::string* text);

  // --- the loaded or composed message
  const TJamMsgHeader& MsgHeader() const { return *Header(); }
  std::string GetFromName() const { return From; }
  std::string GetToName() const { return To; }
  std::string GetSubject() const { return Subject; }
  TNetAddress GetOrigAddr() const { return Orig; }
  TNetAddress GetDestAddr() const { return Dest; }
  TDateTimeRec GetWritten() const { return Written; }
  std::string GetWrittenText() const;
  uint32_t GetMsgNumber() const { return Header()->MsgNum; }
  uint32_t GetReplyTo() const { return Header()->ReplyTo; }
  uint32_t GetFirstReply() const { return Header()->Reply1st; }
  uint32_t GetNextReply() const { return Header()->ReplyNext; }
  uint32_t GetDateProcessed() const { return Header()->DateProcessed; }
  // The kludge lines rendered by LoadCurrentMsg, each ended by CR, as many
  // and as long as the subfields are.
  const std::string& KludgeLines() const { return Kludges; }

  bool HasLocalFlag() const { return HasAttr(kJamLocal); }
  bool HasCrashFlag() const { return HasAttr(kJamCrash); }
  bool HasKillSentFlag() const { return HasAttr(kJamKillSent); }
  bool HasSentFlag() const { return HasAttr(kJamSent); }
  bool HasFileRequestFlag() const { return HasAttr(kJamFileRequest); }
  bool HasReadFlag() const { return HasAttr(kJamRead); }
  bool HasPrivateFlag() const { return HasAttr(kJamPrivate); }
  bool HasHoldFlag() const { return HasAttr(kJamHold); }
  bool HasDeletedFlag() const { return HasAttr(kJamDeleted); }

  void SetFromName(std::string_view name);
  void SetToName(std::string_view name);
  void SetSubject(std::string_view subject);
  void SetOrigAddr(const TNetAddress& addr) { Orig = addr; }
  void SetDestAddr(const TNetAddress& addr) { Dest = addr; }
  void SetWritten(const TDateTimeRec& dt) { Written = dt; }
  void SetReplyTo(uint32_t n) { Header()->ReplyTo = n; }
  void SetFirstReply(uint32_t n) { Header()->Reply1st = n; }
  void SetNextReply(uint32_t n) { Header()->ReplyNext = n; }
  void SetLocalFlag(bool on) { SetAttr(kJamLocal, on); }
  void SetReadFlag(bool on) { SetAttr(kJamRead, on); }
  void SetPrivateFlag(bool on) { SetAttr(kJamPrivate, on); }
  void SetHoldFlag(bool on) { SetAttr(kJamHold, on); }
  void SetCrashFlag(bool on) { SetAttr(kJamCrash, on); }
  void SetKillSentFlag(bool on) { SetAttr(kJamKillSent, on); }
  void SetSentFlag(bool on) { SetAttr(kJamSent, on); }
  void SetFileRequestFlag(bool on) { SetAttr(kJamFileRequest, on); }
  // 0 local, 1 echo, 2 net; applied by SaveNewMsg.
  void SetMailKind(uint8_t kind) { MailKind = kind; }

  // --- composing
  void BeginNewMsg();
  void PutChar(char c);
  void PutText(std::string_view text);
  void PutLine(std::string_view line);
  // Stores a kludge line (its byte 01 may be left off) as a subfield, of
  // any length, so that it reads back as the same line (jam_subfields.h);
  // the first MSGID and REPLY also give the header their CRCs.
  void PutKludge(std::string_view line);
  // Appends the composed message; processed is the date processed (seconds
  // since 1970, local), -1 for now. 0 or the first error code. Afterwards
  // GetMsgNumber is the number the message was given.
  [[nodiscard]] int SaveNewMsg(int64_t processed);
  // For a copy of a message as it was (the pack): every subfield of the
  // message LoadCurrentMsg loaded in from, names and addresses included,
  // byte for byte with its kind and in its order, into the message being
  // composed (the save adds none of its own); the MSGID and REPLY CRCs are
  // those of the texts copied. A second MSGID or REPLY subfield is copied
  // as a plain kludge that reads back as the same line, so that the copy
  // has one of each, as JAM readers require.
  void CopySubfields(const TJamBase& from);
  // The stored text of a copy, byte for byte: the save adds no line end.
  void CopyText(std::string_view text);

  // --- deferred appends
  // On: what SaveNewMsg appends waits in memory until FlushAppends, the
  // outermost UnlockHeader or CloseBase; only texts and headers may go out
  // earlier (a share that grows large), since without their index entries
  // they are nothing to a reader. Off: flushes first, and returns what the
  // flush did (see FlushAppends).
  TResult SetDeferAppends(bool on);
  bool HasDeferredSaves() const { return DeferredSaves > 0; }
  size_t DeferredBytes() const {
    return Jdt.WaitingBytes() + Jhr.WaitingBytes() + Jdx.WaitingBytes();
  }
  // Writes out what waits; a failure when a write failed, and then the messages
  // saved since the last flush from FirstUnlandedNumber on are not in the
  // base (those before it are whole) and the header info counts only those.
  TResult FlushAppends();
  // Drops what waits, unwritten: the saves since the last flush are not in
  // the base, and the header info counts only what is (texts or headers
  // written early stay at the end of their files, unreferenced).
  void DiscardAppends();
  int64_t FirstUnlandedNumber() const { return FirstUnlanded; }

  // --- changing stored messages
  // Rewrites the 76-byte header of the current message, which must be the
  // one loaded.
  TResult SaveFixedHeader();
  // Marks the current message deleted in its header and its index entry. A
  // header marked deleted whose entry still points at it is a delete that
  // stopped half way: its entry is cleared (and counted) now.
  TResult DeleteCurrent();

  // --- last-read records
  uint32_t ReadLastRead(uint32_t user);
  TResult StoreLastRead(uint32_t user, std::string_view name, uint32_t n);

  // Code of the last file operation that failed or succeeded: what the
  // reads report (the writes return it in their TResult, with the base).
  int LastError = 0;

 private:
  TJamMsgHeader* Header() { return reinterpret_cast<TJamMsgHeader*>(HeaderBuf.data()); }
  const TJamMsgHeader* Header() const {
    return reinterpret_cast<const TJamMsgHeader*>(HeaderBuf.data());
  }
  uint8_t* Subfields() { return HeaderBuf.data() + kJamMsgHeaderSize; }
  bool HasAttr(uint32_t bit) const { return (Header()->Attribute & bit) != 0; }
  void SetAttr(uint32_t bit, bool on) {
    if (on) Header()->Attribute |= bit;
    else Header()->Attribute &= ~bit;
  }

  // n <= HighMsgNumber, looking at the file only when n lies past the
  // index entries known to be there.
  bool AtOrBelowHigh(int64_t n);
  void ForgetSizes() {
    SizesExact = false;
    InfoWrittenValid = false;
    InfoWrittenInLock = false;
    Jhr.SetKnownSize(0);
    Jdt.SetKnownSize(0);
    Jdx.SetKnownSize(0);
  }
  // Index entry of message number n; false when it lies outside ".jdx".
  bool EntryOf(int64_t n, TJamIndexRec* entry);
  bool EntryDeleted(int64_t n);
  // True when the header buffer holds the header of entry e of Current.
  bool LoadedIsCurrent(const TJamIndexRec& e) const {
    return LoadedOffset >= 0 && LoadedNumber == Current &&
           LoadedOffset == static_cast<int64_t>(e.HdrOffset);
  }
  // The size of the file with what waits to be appended to it; 0 (and
  // LastError) when it cannot be had.
  int64_t FileSize(TJamFile& f);
  // The size looked at anew and kept as the file's known size.
  int64_t LookAtSize(TJamFile& f) {
    f.SetKnownSize(FileSize(f));
    return f.KnownSize();
  }
  // A write over bytes that wait changes them where they wait; one across
  // them flushes what waits first.
  [[nodiscard]] int WriteAt(TJamFile& f, int64_t offset, const void* buf, size_t n);
  // Reads HeaderBuf's worth of ".jhr" at offset into HeaderBuf (through the
  // header window while the base is locked).
  int ReadHeaderAt(int64_t offset, size_t* got);

  // SaveNewMsg's writes, into the file's waiting bytes while deferring: a
  // text or a header (a share of them may go out early), and an index entry
  // (which never goes out before the texts and headers it points at).
  [[nodiscard]] int AppendShare(TJamFile& f, int64_t offset, const void* buf, size_t n);
  [[nodiscard]] int AppendEntry(int64_t offset, const TJamIndexRec& entry);
  [[nodiscard]] int WriteOutShare(TJamFile& f);
  // How many of the deferred index entries are on disk as they were meant.
  uint32_t LandedEntries();
  // The deferred saves from the landed-th on did not reach the base.
  void ForgetDeferred(uint32_t landed);
  void ForgetWindows();
  bool Fail(int code) {
    LastError = code;
    return false;
  }
  // The failure of the write step what with code (kept in LastError too),
  // naming the base.
  TResult Failed(int code, std::string_view what) {
    LastError = code;
    return TResult::Fail(code, what, BasePathStr);
  }
  // Success when ok, else the failure of what with LastError.
  TResult Outcome(bool ok, std::string_view what) const {
    return ok ? TResult() : TResult::Fail(LastError, what, BasePathStr);
  }
  [[nodiscard]] bool TakeRecordLock();
  [[nodiscard]] bool CountIndex(uint32_t* count, bool finish_deletes);
  // The next line at once when it lies whole in the kludge lines or the
  // text window, ends in a CR before max characters and holds no character
  // that reading skips; false (nothing taken) otherwise.
  // The bytes at TextPos that can be taken at once (the rest of the kludge
  // lines, or of the window of ".jdt", read anew when it does not hold
  // TextPos); false when the text is done or cannot be read.
  bool TextSpan(const uint8_t** p, size_t* n);
  void SkipText(size_t n);
  // The header buffer as a zero fixed header and no subfields.
  void ClearHeader();
  // The bytes of subfields of the loaded header that were read.
  uint64_t LoadedSubfieldBytes() const;
  // Appends a subfield; false (nothing added) when the header would grow
  // past what its 32-bit length can say.
  bool AddSubfield(uint16_t kind, std::string_view text);
  [[nodiscard]] bool SpillText();
  void DropSpill();
  void DeleteSpill();
  [[nodiscard]] int WriteText(int64_t offset);
  [[nodiscard]] int WriteHeaderInfo();
  bool OpenLastRead(TJamFile& f, bool create);
  // Finds the user's record: its record number, -1 when none, -2 when the
  // file could not be read.
  int64_t FindLastRead(TJamFile& f, uint32_t user, TJamLastReadRec* rec);

  std::string BasePathStr;
  std::string SpillName;
  // Each with its descriptor, the bytes that wait to be appended to it and
  // the size it has at least.
  TJamFile Jhr, Jdt, Jdx;
  TJamHeaderInfo Info{};
  int LockCount = 0;
  bool RecordLocked = false;
  int64_t Current = 0;
  // The known sizes are exact after a save, while nobody else changed the
  // base: the header info re-read under the lock is then still the one this
  // instance wrote (every JAM writer raises the modification counter).
  bool SizesExact = false;
  bool InfoWrittenValid = false;
  TJamHeaderInfo InfoWritten{};
  bool InfoWrittenInLock = false;  // InfoWritten went out under the lock held now

  bool DeferringAppends = false;
  int64_t FirstDeferredNumber = 0;  // of the first save whose entry waits
  uint32_t DeferredSaves = 0;
  int64_t FirstUnlanded = 0;
  int ShareError = 0;  // a text or header share written early failed

  std::vector<TJamIndexRec> Index;
  int64_t IndexStart = -30;
  int64_t IndexCount = 0;
  // While this instance holds the lock, ".jhr" is read through a window of
  // this size, so that reading the headers one after another (a pack,
  // marking messages sent) reads many at once: no other JAM writer changes
  // a header meanwhile.
  static constexpr size_t kHeaderWindow = 65536;

  // The header being read or composed: 76 bytes and its subfields, as many
  // as it has.
  std::vector<uint8_t> HeaderBuf;
  int64_t LoadedOffset = -1;  // ".jhr" offset the header came from, -1 none
  int64_t LoadedNumber = -1;  // Current when it was loaded or saved
  size_t HeaderBytes = 0;     // how many of HeaderBuf were read
  // HeaderBuf holds the message SaveNewMsg just wrote, and nothing has been
  // read since: loading that message again needs no read.
  bool JustSaved = false;

  // Composing.
  std::vector<uint8_t> ComposeBuf;  // 8000 characters
  int64_t ComposePos = 0;           // characters of the message so far
  int64_t ComposeStart = 0;         // message position of ComposeBuf[0]
  TJamFile Spill;
  bool SpillUsed = false;  // this instance wrote the spill file (it deletes it at the end)
  int SpillError = 0;
  uint8_t MailKind = 0;
  bool HaveMsgId = false;  // the message composed has its MSGID subfield
  bool HaveReply = false;  // and its REPLY subfield
  bool CopiedSubfields = false;  // CopySubfields gave names and addresses

  // Reading.
  // A window of ".jdt", large, so that a scan reads the texts of many
  // messages at once (texts are never changed where they stand, so a window
  // cannot go stale).
  static constexpr size_t kTextWindow = 32768;
  std::vector<uint8_t> ReadBuf;
  int64_t ReadStart = -10;
  int64_t ReadCount = 0;
  int64_t TextPos = 0;   // negative: in Kludges, counted from its end
  int64_t TextOffset = 0;
  int64_t TextEnd = -1;  // last text byte, inclusive
  std::string Kludges;
  bool LineOpen = false;

  std::string From, To, Subject;
  TNetAddress Orig, Dest;
  TDateTimeRec Written;
};

}  // namespace kelvo

#endif  // KELVO_MSGBASE_JAM_BASE_H_
