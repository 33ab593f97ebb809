// The packet form of stored messages: the SEEN-BY and PATH lists read in
// their shortened form and written back sorted, shortened and wrapped, and
// the addressing lines of echomail and netmail.
#include <gtest/gtest.h>

#include <algorithm>

#include "echomail/node_lists.h"
#include "echomail/outgoing_text.h"
#include "export_fixture.h"

namespace kelvo {
namespace {

std::vector<std::string> Items(const TPDKStringList& l) { return l.Items; }

TEST(NodeListsTest, ParseCarriesTheNetAcrossWordsAndLines) {
  TPDKStringList list;
  std::string net;
  ParseNodeList(list, "500/1  2 501/3", net, false);
  ParseNodeList(list, "4 500/2", net, true);  // 501/4 is new, 500/2 is there
  ParseNodeList(list, "500/2", net, false);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"500/1", "500/2", "501/3", "501/4", "500/2"}));
  EXPECT_EQ(net, "500");
}

TEST(NodeListsTest, SortUniqueIsTheTextOrderOnce) {
  uint32_t x = 9;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  const std::string chars = "0123456789/ab\x7f\xff";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> entries;
    for (uint32_t n = next(40); n > 0; --n) {
      // Short ones that are prefixes of each other, and now and then one
      // longer than 16 bytes.
      std::string e;
      for (uint32_t len = next(round % 10 == 0 ? 20 : 9); len > 0; --len) e.push_back(chars[next(chars.size())]);
      entries.push_back(e);
      if (next(4) == 0) entries.push_back(e);
    }
    std::vector<std::string> want = entries;
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    SortUniqueEntries(entries);
    ASSERT_EQ(entries, want) << round;
  }
}

TEST(NodeListsTest, FormatShortensRepeatedNetsAndWrapsBefore79WithTheNetOnEachLine) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> lines;
  } cases[] = {
      {{"500/10", "500/2", "501/1"}, {"SEEN-BY: 500/10 2 501/1"}},
      {{}, {"SEEN-BY: "}},
      {{"500/1", "500/2", "500/3", "500/4", "500/5", "500/6", "500/7", "500/8", "500/9", "501/1",
        "501/2", "501/3", "502/1", "502/2", "502/3", "502/4", "502/5", "502/6", "503/1", "503/2",
        "503/3", "503/4"},
       {"SEEN-BY: 500/1 2 3 4 5 6 7 8 9 501/1 2 3 502/1 2 3 4 5 6 503/1 2 3 4"}},
  };
  for (const Case& c : cases) {
    TPDKStringList list, lines;
    for (const std::string& e : c.entries) list.Add(e);
    FormatNodeLines("SEEN-BY: ", list, lines);
    EXPECT_EQ(Items(lines), c.lines);
  }
  TPDKStringList list, lines;
  for (int i = 1; i <= 20; ++i) list.Add("1000/" + std::to_string(i * 100));
  FormatNodeLines("\x01PATH: ", list, lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "\x01PATH: 1000/100 200 300 400 500 600 700 800 900 1000 1100 1200 1300 1400 1500");
  // Each line begins with its net: readers (crashmail among them) take
  // every line on its own, and a bare node number first is lost to them.
  EXPECT_EQ(lines[1], "\x01PATH: 1000/1600 1700 1800 1900 2000");
}

class OutgoingTextTest : public test::ExportTest {
 protected:
  // The packet form of the base's first message.
  std::vector<std::string> Build(const TMsgBaseRec& base, const std::vector<std::string>& extras = {}) {
    auto jam = OpenOrCreateBase(base);
    EXPECT_NE(jam, nullptr);
    if (!jam) return {};
    jam->SeekFromNumber(1);
    EXPECT_TRUE(jam->LoadCurrentMsg());
    TPDKStringList extra, lines;
    for (const std::string& e : extras) extra.Add(e);
    BuildOutgoingText(base, *jam, lines, &extra);
    jam->CloseBase();
    return lines.Items;
  }
};

TEST_F(OutgoingTextTest, EchomailGetsAreaSeenByAndPath) {
  Config.NetAddress[1] = {2, 500, 9, 0};
  Config.NetDomain[1] = "fidonet";
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST", {}, 2);
  // Lines of any length go out whole, with every byte (0x8D is the "Н"
  // of CP866 "Привет, Настя!").
  const std::string url = "https://example.org/" + std::string(1980, 'u');
  const std::string cp866 = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";
  StoreTossed(echo, {2, 500, 1, 0}, "Passing",
              {"\x01MSGID: 2:500/1 1234abcd", "\x01SEEN-BY: 500/2 501/1", "\x01PATH: 500/1 2"},
              {"Body line.", std::string(80, '='), url, cp866, "--- Far", " * Origin: Far away (2:500/1)"});
  std::vector<std::string> lines = Build(echo, {"500/2", "502/7"});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "All", "Far User", "Passing", "AREA:TEST", "\x01MSGID: 2:500/1 1234abcd",
                       "Body line.", std::string(80, '='), url, cp866, "--- Far",
                       " * Origin: Far away (2:500/1)", "SEEN-BY: 500/2 9 501/1 502/7",
                       "\x01PATH: 500/1 2 9"}));
}

TEST_F(OutgoingTextTest, LongSeenByAndPathStayWholeAndWrap) {
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST");
  // 40 nets in three stored SEEN-BY lines, and a PATH kludge far longer
  // than a read line: both are read whole, never split into text lines.
  std::vector<std::string> kludges;
  std::string want_seen = "500/10";
  for (int line = 0; line < 3; ++line) {
    std::string seen;
    for (int i = line * 14; i < std::min(40, line * 14 + 14); ++i) {
      seen += (seen.empty() ? "" : " ") + std::to_string(600 + i) + "/1";
      want_seen += " " + std::to_string(600 + i) + "/1";
    }
    kludges.push_back("\x01SEEN-BY: " + seen);
  }
  std::string path;
  for (int i = 0; i < 25; ++i) path += (i ? " " : "") + std::to_string(700 + i) + "/" + std::to_string(i + 1);
  ASSERT_GT(path.size(), 80u);
  kludges.push_back("\x01PATH: " + path);
  StoreTossed(echo, {2, 600, 1, 0}, "Long", kludges, {"Text."});
  std::vector<std::string> lines = Build(echo);
  std::string all_seen, all_path;
  int seen_lines = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_LE(l.size(), 79u) << l;
    if (l.rfind("SEEN-BY: ", 0) == 0) {
      all_seen += (all_seen.empty() ? "" : " ") + l.substr(9);
      ++seen_lines;
    } else if (l.rfind("\x01PATH: ", 0) == 0) {
      all_path += (all_path.empty() ? "" : " ") + l.substr(7);
    } else {
      EXPECT_TRUE(l == "AREA:TEST" || l == "Text.") << l;
    }
  }
  EXPECT_GE(seen_lines, 3);
  EXPECT_EQ(all_seen, want_seen);
  EXPECT_EQ(all_path, path + " 500/10");
}

TEST_F(OutgoingTextTest, NetmailGetsIntlAndPointsAndNoSeenByOrPath) {
  TMsgBaseRec net = AddBase("netmail", ntNetMail, "");
  auto jam = OpenOrCreateBase(net);
  ASSERT_NE(jam, nullptr);
  jam->BeginNewMsg();
  jam->SetMailKind(2);
  jam->SetLocalFlag(true);
  jam->SetOrigAddr({2, 500, 10, 4});
  jam->SetDestAddr({1, 100, 5, 7});
  jam->SetFromName("Joe");
  jam->SetToName("Jane");
  jam->SetSubject("Hi");
  jam->PutKludge("\x01SEEN-BY: 500/1");
  jam->PutKludge("\x01PATH: 500/1");
  // What a message editor may have stored of the addressing besides.
  jam->PutKludge("\x01INTL 1:100/5.7 2:500/10.4");
  jam->PutKludge(std::string("\x01") + "FMPT 4");
  jam->PutKludge("\x01TOPT 7");
  jam->PutLine("Text.");
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  jam->CloseBase();
  // INTL names zone:net/node only; the points go in TOPT and FMPT (whose
  // first byte after the 01 is the letter F, not part of a hex escape).
  // Each goes once, from the addresses the message is routed by.
  EXPECT_EQ(Build(net), (std::vector<std::string>{"Jane", "Joe", "Hi", "\x01INTL 1:100/5 2:500/10",
                                                  "\x01TOPT 7", std::string("\x01") + "FMPT 4",
                                                  "\x01TID: Pelmar BBS 1.12 A9", "Text."}));
}

}  // namespace
}  // namespace kelvo
