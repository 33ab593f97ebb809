// The bases of the pack tests: an echomail base of five messages, two of
// them deleted, with reply links, users' last-read records and an export
// mark; and a way to tell, from the files alone, whether a base is the old
// one, the packed one or something else.
#ifndef KELVO_TESTS_MSGBASE_PACK_FIXTURE_H_
#define KELVO_TESTS_MSGBASE_PACK_FIXTURE_H_

#include <string>
#include <vector>

#include "common/paths.h"
#include "data/base_replace.h"
#include "msgbase/export_mark.h"
#include "msgbase/msg_tree.h"

namespace kelvo::test {

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Messages 1 to 5; 1 starts a thread that 3 answers (and 5 answers 3);
// 2 and 4 are deleted. Users 1 (last read at 4), 2 (at 5), 4 (a deleted
// account, at 5) and 5 (at 2) have records; the export mark is 3.
inline TMsgBaseRec MakeFiveMessageBase(MsgTree& t, const std::string& file = "fido") {
  TMsgBaseRec b = t.AddBase(file, ntEchoMail, [](TMsgBaseRec& r) { r.EchoTag = "FIDO"; });
  std::vector<TestMsg> msgs(5);
  for (size_t i = 0; i < msgs.size(); ++i) {
    msgs[i].Subject = "Subject " + std::to_string(i + 1);
    msgs[i].Lines = {"\x01MSGID: 2:5020/999 0000000" + std::to_string(i + 1),
                     "Text of message " + std::to_string(i + 1)};
  }
  msgs[0].FirstReply = 3;
  msgs[0].Extra = [](TJamBase& j) {
    j.SetLocalFlag(true);
    j.SetReadFlag(true);
    j.SetPrivateFlag(true);
    j.SetHoldFlag(true);
    j.SetFileRequestFlag(true);
    j.SetOrigAddr({2, 5020, 999, 0});
  };
  msgs[2].ReplyTo = 1;
  msgs[2].NextReply = 4;
  msgs[4].ReplyTo = 3;
  t.Save(b, msgs);
  auto jam = OpenJamBase(MsgBasePath(b));
  EXPECT_TRUE(jam->StoreLastRead(1, "Ann Author", 4));
  EXPECT_TRUE(jam->StoreLastRead(2, "Bob Baker", 5));
  EXPECT_TRUE(jam->StoreLastRead(4, "Dee Deleted", 5));
  EXPECT_TRUE(jam->StoreLastRead(5, "Eve Early", 2));
  jam->CloseBase();
  t.Delete(b, {2, 4});
  EXPECT_EQ(WriteExportMark(ExportMarkName(b), 3), 0);
  return b;
}

inline void AddFiveUsers(MsgTree& t) {
  t.AddUser(1, "Ann Author");
  t.AddUser(2, "Bob Baker");
  t.AddUser(3, "Cid Cooper");
  t.AddUser(4, "Dee Deleted", ufDeleted);
  t.AddUser(5, "Eve Early");
}

// What a reader of the base finds: its messages with their numbers, reply
// links and text, every header's links, the last-read records and the
// export mark. Opening the base finishes a committed replacement first.
inline std::string Snapshot(MsgTree& t, const TMsgBaseRec& b) {
  auto jam = OpenJamBase(MsgBasePath(b));
  if (!jam) return "cannot open";
  std::string s = "active " + std::to_string(jam->ActiveMsgCount()) + "\n";
  for (const ReadMsg& m : ReadAllMessages(*jam)) {
    s += std::to_string(m.number) + " " + m.subject + " attr " + std::to_string(m.attr) + ":";
    for (const std::string& line : m.lines) s += " [" + line + "]";
    s += "\n";
  }
  jam->CloseBase();
  for (const TJamMsgHeader& h : t.Headers(b)) {
    s += "header " + std::to_string(h.MsgNum) + " " + std::to_string(h.ReplyTo) + "/" +
         std::to_string(h.Reply1st) + "/" + std::to_string(h.ReplyNext) + "\n";
  }
  s += "jlr " + Hex(ReadFileBytes(MsgBasePath(b) + ".jlr")) + "\n";
  s += "xlr " + Hex(ReadFileBytes(ExportMarkName(b))) + "\n";
  return s;
}

// The files of the base as they lie on disk, to put them back.
struct BaseFiles {
  explicit BaseFiles(const TMsgBaseRec& b) : Path(MsgBasePath(b)) {
    for (const char* ext : kReplaceExts) Bytes.push_back(ReadFileBytes(Path + ext));
  }
  void Restore() const {
    for (size_t i = 0; i < Bytes.size(); ++i) {
      WriteFileBytes(Path + kReplaceExts[i], Bytes[i]);
      (void)DeleteFile(StagedFileName(Path, kReplaceExts[i]));
    }
    (void)DeleteFile(CommitMarkerName(Path));
  }
  std::string Path;
  std::vector<std::string> Bytes;
};

// Names in dir that a replacement may leave: staged files and markers.
inline std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir)) {
    if (e.name.size() > 4 && (e.name.substr(e.name.size() - 4) == ".new" ||
                              e.name.find(".commit") != std::string::npos)) {
      names.push_back(e.name);
    }
  }
  return names;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_MSGBASE_PACK_FIXTURE_H_
