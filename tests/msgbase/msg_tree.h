// A BBS tree for the tests of the message base processes: the BbsTree of
// tests/support (Config, TempPath, IniFile, a log) with its message base
// and semaphore directories, base records in mbases.dat,
// messages saved straight into the JAM bases, users, and the bases read
// back.
#ifndef KELVO_TESTS_MSGBASE_MSG_TREE_H_
#define KELVO_TESTS_MSGBASE_MSG_TREE_H_

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/dates.h"
#include "data/data_files.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "data/user.h"
#include "common/paths.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_test_util.h"
#include "support/bbs_tree.h"

namespace kelvo::test {

struct TestMsg {
  std::string From = "Ann Author";
  std::string To = "All";
  std::string Subject = "Hello";
  // Kludge lines (beginning with byte 01) and text lines, in order.
  std::vector<std::string> Lines = {"Some text."};
  TDateTimeRec Written{2026, 1, 10, 12, 0, 0};
  uint32_t ReplyTo = 0, FirstReply = 0, NextReply = 0;
  // Further setters (attributes, addresses) on the message being composed.
  std::function<void(TJamBase&)> Extra;
};

class MsgTree {
 public:
  MsgTree() { Tree.SetMessageBases(); }
  MsgTree(const MsgTree&) = delete;
  MsgTree& operator=(const MsgTree&) = delete;

  const std::string& Root() const { return Tree.Root(); }
  std::string MsgsDir() const { return Tree.MsgsDir(); }

  // A base record appended to mbases.dat (its JAM files are not made).
  TMsgBaseRec AddBase(const std::string& file, uint8_t net_type = ntEchoMail,
                      const std::function<void(TMsgBaseRec&)>& extra = nullptr) {
    TMsgBaseRec b;
    std::memset(&b, 0, sizeof b);
    b.Index = static_cast<uint16_t>(NextMsgBaseIndex());
    b.Name = "Base " + file;
    b.FileName = file;
    b.Path = MsgsDir();
    b.NetType = net_type;
    b.NetAddrIndex = 1;
    if (extra) extra(b);
    EXPECT_TRUE(AppendMsgBase(b));
    return b;
  }

  // The messages saved into the base (created when it does not exist), in
  // order.
  void Save(const TMsgBaseRec& base, const std::vector<TestMsg>& msgs) {
    TJamBase jam;
    jam.SetBasePath(MsgBasePath(base));
    jam.SetSpillFile(Root() + "msgbuf.test");
    if (!jam.OpenBase()) {
      ASSERT_TRUE(jam.CreateBase());
      ASSERT_TRUE(jam.OpenBase());
    }
    for (const TestMsg& m : msgs) {
      jam.BeginNewMsg();
      jam.SetMailKind(base.NetType == ntNetMail ? 2 : base.NetType == ntLocal ? 0 : 1);
      jam.SetFromName(m.From);
      jam.SetToName(m.To);
      jam.SetSubject(m.Subject);
      jam.SetWritten(m.Written);
      jam.SetReplyTo(m.ReplyTo);
      jam.SetFirstReply(m.FirstReply);
      jam.SetNextReply(m.NextReply);
      if (m.Extra) m.Extra(jam);
      for (const std::string& line : m.Lines) {
        if (!line.empty() && line[0] == '\x01') jam.PutKludge(line);
        else jam.PutLine(line);
      }
      ASSERT_EQ(jam.SaveNewMsg(-1), 0);
    }
    jam.CloseBase();
  }

  void Delete(const TMsgBaseRec& base, const std::vector<int64_t>& numbers) {
    auto jam = OpenJamBase(MsgBasePath(base));
    ASSERT_TRUE(jam);
    for (int64_t n : numbers) {
      ASSERT_TRUE(jam->SeekExactNumber(n));
      ASSERT_TRUE(jam->LoadCurrentHeader());
      ASSERT_TRUE(jam->DeleteCurrent());
    }
    jam->CloseBase();
  }

  std::vector<ReadMsg> Read(const TMsgBaseRec& base) {
    auto jam = OpenJamBase(MsgBasePath(base));
    if (!jam) return {};
    std::vector<ReadMsg> msgs = ReadAllMessages(*jam);
    jam->CloseBase();
    return msgs;
  }

  // The fixed headers of the base in ".jhr" order, deleted ones too.
  std::vector<TJamMsgHeader> Headers(const TMsgBaseRec& base) {
    std::string jhr = ReadFileBytes(MsgBasePath(base) + ".jhr");
    std::vector<TJamMsgHeader> out;
    for (size_t at = kJamHeaderInfoSize; at + kJamMsgHeaderSize <= jhr.size();) {
      out.push_back(RecordAt<TJamMsgHeader>(jhr, at));
      at += kJamMsgHeaderSize + out.back().SubfieldLen;
    }
    return out;
  }

  void AddUser(uint32_t perm, const std::string& name, uint32_t flags = 0) {
    TUserRec u;
    std::memset(&u, 0, sizeof u);
    u.PermIndex = perm;
    u.UserFlags = flags;
    u.Name = name;
    EXPECT_TRUE(AppendRecord(UsersFileName(), &u, sizeof u));
  }

  BbsTree Tree;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_MSGBASE_MSG_TREE_H_
