// Mail comes out as it went in. A few hundred generated messages (text of
// every byte 1-255, 0x8D and CP866 among them, lines of 1 to 2000
// characters, kludges, SEEN-BY and PATH lines up to 1000 characters, more
// than 8 KB of subfields in some, CR, CR LF and LF line ends, dates with
// seconds and in the SEAdog form) go round real systems:
//
//   X (this test) -> hub A (Kelvo) -> downlink C (Kelvo), which packs its
//   bases and then rescans them for its node D (an AreaFix request);
//   X -> crashmail B -> A: what crashmail passes on, Kelvo passes on;
//   A -> crashmail E: E stores from A's copies what B stored from X's own
//   packet.
//
// Every body line, kludge, date, name and SEEN-BY/PATH entry is compared
// with what went in, apart from what the systems add (their addresses in
// SEEN-BY and PATH; the date field of a message a base sends again is its
// stored date, in the form FTS-0001 gives). The bases are read from their
// bytes, checked as JAM readers check them, and jamnntpd serves C's.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/paths.h"
#include "common/strings.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "support/crashmail_system.h"
#include "support/echo_nodes.h"
#include "support/jam_check.h"
#include "support/jamnntpd.h"
#include "support/kelvo_system.h"
#include "support/pkt_read.h"
#include "support/nntp_client.h"
#include "support/raw_packet.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::JamRawMsg;
using test::ReadFileBytes;
using test::RawPacket;
using test::RawPacketMsg;

constexpr test::RawAddress kX{2, 5020, 50, 0}, kA{2, 5020, 999, 0}, kB{2, 5020, 1, 0},
    kC{2, 5020, 1234, 0}, kD{2, 5020, 1235, 0}, kE{2, 5020, 3, 0};
// The SEEN-BY and PATH entries the systems may add: none of the generated
// ones is of net 5020.
bool Added(const std::string& entry) { return entry.rfind("5020/", 0) == 0; }

const char* const kAreas[] = {"FIDOTEST", "LINUX", "KELVO.SUPPORT"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// "Привет, Настя!" in CP866: its "Н" is 0x8D, the old soft CR.
const char kCp866[] = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";

// A fixed sequence (the standard's distributions differ between libraries).
class Random {
 public:
  uint32_t Next(uint32_t n) {
    x_ = x_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((x_ >> 33) % n);
  }
  bool Chance(uint32_t percent) { return Next(100) < percent; }
  // n bytes from lo to 255, never CR or LF.
  std::string Bytes(size_t n, int lo = 1) {
    std::string s;
    while (s.size() < n) {
      int c = lo + static_cast<int>(Next(static_cast<uint32_t>(256 - lo)));
      if (c == '\r' || c == '\n') continue;
      if (Chance(3)) s += kCp866;
      s.push_back(static_cast<char>(c));
    }
    s.resize(n);
    return s;
  }

 private:
  uint64_t x_ = 20260305;
};

// A message in parts, as it went in or as a system gave it out.
struct Got {
  std::string area, from, to, subject;
  std::string date;  // the date field up to its NUL
  std::vector<std::string> kludges;  // with their 01, in order (PATH apart)
  std::vector<std::string> body;
  std::vector<std::string> seen, path;  // net/node entries
};

// A generated message, with the date its date field names.
struct Mail : Got {
  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
};

// The lines of a SEEN-BY or PATH in 2D form, a net named once for the
// entries after it, each line at most width characters.
std::vector<std::string> NodeLines(const std::string& prefix, const std::vector<std::string>& entries,
                                   size_t width) {
  std::vector<std::string> lines;
  std::string line = prefix, net;
  for (const std::string& e : entries) {
    std::string n = e.substr(0, e.find('/'));
    std::string word = n == net ? e.substr(e.find('/') + 1) : e;
    if (line.size() > prefix.size() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line = prefix;
      word = e;
    }
    net = n;
    line += (line.size() > prefix.size() ? " " : "") + word;
  }
  lines.push_back(line);
  return lines;
}

Mail Generate(Random& r, int id) {
  Mail m;
  m.area = kAreas[r.Next(3)];
  m.from = r.Bytes(1 + r.Next(35), 32);
  m.to = r.Chance(10) ? "All" : r.Bytes(1 + r.Next(35), 32);
  m.subject = ("#" + std::to_string(id) + " " + r.Bytes(r.Next(60), 32)).substr(0, 71);
  m.year = 2000 + static_cast<int>(r.Next(26));
  m.month = 1 + static_cast<int>(r.Next(12));
  m.day = 1 + static_cast<int>(r.Next(28));
  m.hour = static_cast<int>(r.Next(24));
  m.min = static_cast<int>(r.Next(60));
  char buf[32];
  if (r.Chance(15)) {  // SEAdog: the day of the week first, no seconds
    std::snprintf(buf, sizeof buf, "%s %2d %s %02d %02d:%02d", kDays[r.Next(7)], m.day, kMonths[m.month - 1],
                  m.year % 100, m.hour, m.min);
  } else {
    m.sec = static_cast<int>(r.Next(60));
    std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", m.day, kMonths[m.month - 1], m.year % 100,
                  m.hour, m.min, m.sec);
  }
  m.date = buf;

  if (r.Chance(10))  // a gateway's MSGID
    m.kludges.push_back("\x01MSGID: <" + r.Bytes(20 + r.Next(900), 33) + "@gate.example.org> " +
                        IntToHex(static_cast<uint64_t>(id), 8));
  else
    m.kludges.push_back("\x01MSGID: 2:" + std::to_string(100 + r.Next(4000)) + "/" +
                        std::to_string(r.Next(1000)) + " " + IntToHex(0x5e000000u + static_cast<uint64_t>(id), 8));
  if (r.Chance(30)) m.kludges.push_back("\x01REPLY: 2:100/1 " + IntToHex(r.Next(0x7fffffff), 8));
  if (r.Chance(50)) m.kludges.push_back("\x01PID: Gen " + r.Bytes(r.Next(30), 33));
  if (r.Chance(40)) m.kludges.push_back("\x01TZUTC: 0300");
  if (r.Chance(40)) m.kludges.push_back("\x01" "CHRS: CP866 2");
  if (r.Chance(10)) m.kludges.push_back("\x01" "FLAGS NPD");
  for (uint32_t k = r.Next(3); k > 0; --k)
    m.kludges.push_back("\x01X-GEN" + std::to_string(k) + ": " + r.Bytes(r.Next(r.Chance(20) ? 1000 : 60), 32));

  for (uint32_t n = 1 + r.Next(12); n > 0; --n) {
    size_t len = r.Chance(10) ? 1 + r.Next(2000) : r.Next(120);
    std::string line = r.Bytes(len, 1);
    if (!line.empty() && line[0] == '\x01') line[0] = 'K';  // a text line, no kludge
    if (r.Chance(5)) line = std::string(80, '=');
    if (r.Chance(5)) line = "https://example.org/" + r.Bytes(200 + r.Next(1500), 33);
    m.body.push_back(line);
  }
  m.body.push_back("--- Gen");
  m.body.push_back(" * Origin: The generator (2:5020/50)");

  std::set<std::string> seen;
  size_t count = r.Chance(10) ? 1200 + r.Next(600) : 1 + r.Next(60);
  while (seen.size() < count)
    seen.insert(std::to_string(100 + r.Next(4000)) + "/" + std::to_string(r.Next(2000)));
  m.seen.assign(seen.begin(), seen.end());
  for (uint32_t n = 1 + r.Next(r.Chance(10) ? 150 : 8); n > 0; --n)
    m.path.push_back(std::to_string(100 + r.Next(4000)) + "/" + std::to_string(r.Next(2000)));
  return m;
}

// The packed text: AREA, kludges, body, SEEN-BY, PATH, each line ended by
// CR, and SEEN-BY and PATH lines of 79 characters at most; or (plain
// false) lines now and then ended by CR LF or LF alone, and SEEN-BY and
// PATH lines up to 1000 characters.
std::string PackedText(Random& r, const Mail& m, bool plain) {
  const char* end = "\r";
  if (!plain && r.Chance(10)) end = "\r\n";
  if (!plain && r.Chance(5)) end = "\n";
  std::string t = "AREA:" + m.area + end;
  for (const std::string& k : m.kludges) t += k + end;
  for (const std::string& l : m.body) t += l + end;
  for (const std::string& l : NodeLines("SEEN-BY: ", m.seen, plain ? 79 : 60 + r.Next(940))) t += l + end;
  for (const std::string& l : NodeLines("\x01PATH: ", m.path, plain ? 79 : 60 + r.Next(940))) t += l + end;
  return t;
}

void AddEntries(std::vector<std::string>* list, const std::string& words, std::string* net) {
  for (size_t i = 1; i <= WordCount(words); ++i) {
    std::string w = WordGet(i, words);
    size_t slash = w.find('/');
    if (slash != std::string::npos) *net = w.substr(0, slash);
    list->push_back(slash != std::string::npos ? w : *net + "/" + w);
  }
}

// Lines of a packet or a base: AREA first, SEEN-BY and PATH lines taken
// apart into entries, other kludges and the text kept as they are.
void SplitLines(const std::vector<std::string>& lines, Got* g) {
  std::string seen_net, path_net;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (i == 0 && l.rfind("AREA:", 0) == 0) {
      g->area = l.substr(5);
    } else if (l.rfind("SEEN-BY:", 0) == 0 || l.rfind("\x01SEEN-BY:", 0) == 0) {
      AddEntries(&g->seen, l.substr(l.find(':') + 1), &seen_net);
    } else if (l.rfind("\x01PATH:", 0) == 0) {
      AddEntries(&g->path, l.substr(6), &path_net);
    } else if (!l.empty() && l[0] == '\x01') {
      g->kludges.push_back(l);
    } else {
      g->body.push_back(l);
    }
  }
}

Got FromPacket(const RawPacketMsg& m) {
  Got g;
  g.from = m.from;
  g.to = m.to;
  g.subject = m.subject;
  g.date = test::RawDate(m.date);
  SplitLines(test::RawTextLines(m.text), &g);
  return g;
}

Got FromBase(const JamRawMsg& m) {
  Got g;
  g.from = m.Field(2);
  g.to = m.Field(3);
  g.subject = m.Field(6);
  std::vector<std::string> lines = m.KludgeLines();
  std::vector<std::string> text = test::RawTextLines(m.text);
  lines.insert(lines.end(), text.begin(), text.end());
  SplitLines(lines, &g);
  return g;
}

std::string Id(const std::string& subject) { return subject.substr(0, subject.find(' ')); }

// Seconds since 1970 of a civil date (the proleptic Gregorian calendar).
uint32_t UnixTime(int y, int mo, int d, int h, int mi, int s) {
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return static_cast<uint32_t>(days * 86400 + h * 3600 + mi * 60 + s);
}

// The FTS-0001 date field of the stored date.
std::string FtsDate(const Mail& m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", m.day, kMonths[m.month - 1], m.year % 100,
                m.hour, m.min, m.sec);
  return buf;
}

// What must hold of a copy against what went in: want's kludges, text,
// names and PATH entries followed by those of the systems passed (added),
// its SEEN-BY entries among the copy's with only systems' ones besides.
// The date field is compared by the caller.
std::string Differences(const Got& want, const Got& got, const std::vector<std::string>& added_path) {
  std::string d;
  auto check = [&d](bool ok, const std::string& what) {
    if (!ok) d += " " + what;
  };
  check(got.from == want.from, "from");
  check(got.to == want.to, "to");
  check(got.subject == want.subject, "subject");
  check(got.kludges == want.kludges, "kludges");
  check(got.body == want.body, "body");
  std::vector<std::string> path = want.path;
  path.insert(path.end(), added_path.begin(), added_path.end());
  check(got.path == path, "path");
  std::set<std::string> seen(got.seen.begin(), got.seen.end());
  check(seen.size() == got.seen.size(), "SEEN-BY entries twice");
  bool all = true;
  for (const std::string& e : want.seen) all = all && seen.erase(e) > 0;
  for (const std::string& e : seen) all = all && Added(e);
  check(all, "seen-by");
  return d;
}

// The echomail messages of the packets the flow file (and the mail packet)
// of a node in dir list, by the id their subjects begin with.
std::map<std::string, Got> Sent(const std::string& dir, const std::string& base) {
  std::map<std::string, Got> out;
  std::vector<std::string> files = test::FlowFileEntries(dir + base + ".flo");
  files.push_back(dir + base + ".out");
  for (const std::string& f : files) {
    RawPacket pkt;
    if (!FileExist(f)) continue;
    EXPECT_TRUE(test::ParseRawPacket(ReadFileBytes(f), &pkt)) << f;
    for (const RawPacketMsg& m : pkt.msgs) {
      Got g = FromPacket(m);
      if (!g.area.empty()) out[Id(g.subject)] = g;
    }
  }
  return out;
}

// Moves what dir holds for a node (listed in its flow file) into inbound.
void Deliver(const std::string& dir, const std::string& base, const std::string& inbound) {
  for (const std::string& f : test::FlowFileEntries(dir + base + ".flo")) EXPECT_TRUE(MoveFile(f, inbound + JustFile(f))) << f;
  (void)DeleteFile(dir + base + ".flo");
}

std::string Addr(const test::RawAddress& a) { return AddrToStr({a.zone, a.net, a.node, a.point}); }
TNetAddress Net(const test::RawAddress& a) { return {a.zone, a.net, a.node, a.point}; }

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"crashmail", "jamnntpd"})
      ASSERT_TRUE(test::HaveProgram(p)) << p << " is not installed (./kelvo.sh test installs it)";
    std::string error;
    ASSERT_TRUE(A.Init(dir / "a/", &error)) << error;
    ASSERT_TRUE(C.Init(dir / "c/", &error)) << error;
    A.ClearSampleTraffic();
    C.ClearSampleTraffic();
    std::vector<std::string> areas(std::begin(kAreas), std::end(kAreas));
    B.Configure(dir / "b/", {Addr(kB)}, Addr(kA), "BPKT", areas, "");
    E.Configure(dir / "e/", {Addr(kE)}, Addr(kA), "EPKT", areas, "");

    // A: B, C, E and X linked to every area, all with raw packets.
    std::vector<TEchoNodeRec> nodes;
    int index = 1;
    for (auto [addr, password] : {std::pair{kB, "BPKT"}, {kC, "CPKT"}, {kE, "EPKT"}, {kX, "XPKT"}}) {
      TEchoNodeRec n = test::LinkNode(index++, Net(addr));
      n.PktPassword = password;
      nodes.push_back(n);
    }
    A.Use();
    A.SetNodes(nodes);
    for (const char* tag : kAreas) {
      TMsgBaseRec base = A.MsgBase(tag);
      (void)DeleteFile(LinkFileName(base));
      for (int i = 1; i <= 4; ++i) ASSERT_TRUE(AddLink(base, i));
    }

    // C: the hub A, and D, who orders its areas later.
    C.SetOnlyAddress(Net(kC));
    C.SaveConfig();
    TEchoNodeRec hub = test::LinkNode(1, Net(kA));
    hub.PktPassword = "CPKT";
    TEchoNodeRec d = test::LinkNode(2, Net(kD));
    d.PktPassword = "DPKT";
    d.FixPassword = "DFIX";
    C.Use();
    C.SetNodes({hub, d});
    for (const char* tag : kAreas) {
      TMsgBaseRec base = C.MsgBase(tag);
      (void)DeleteFile(LinkFileName(base));
      ASSERT_TRUE(AddLink(base, 1));
    }
  }

  // Runs Kelvo on a tree with these processes.
  void Run(test::KelvoSystem& sys, const std::vector<std::string>& processes) {
    sys.SetProcesses(processes);
    test::KelvoRun r = sys.Run();
    ASSERT_EQ(r.status, 0) << r.output << r.log;
  }

  test::TempDir dir;
  test::KelvoSystem A, C;
  test::CrashmailSystem B, E;
};

TEST_F(RoundTripTest, EveryByteOfTheMailComesOutAsItWentIn) {
  Random r;
  // K goes from X to A; M from X to crashmail B, which sends it to A.
  std::vector<Mail> k, m;
  RawPacket to_a{kX, kA, "XPKT", {}}, to_b{kX, kB, "", {}}, to_b_k{kX, kB, "", {}};
  for (int id = 1; id <= 300; ++id) {
    const bool via_b = id % 5 == 0;
    Mail mail = Generate(r, id);
    RawPacketMsg pm;
    pm.orig_net = kX.net;
    pm.orig_node = kX.node;
    pm.dest_net = kA.net;
    pm.dest_node = kA.node;
    pm.date = mail.date;
    pm.to = mail.to;
    pm.from = mail.from;
    pm.subject = mail.subject;
    pm.text = PackedText(r, mail, via_b);
    if (via_b) {
      pm.dest_node = kB.node;
      to_b.msgs.push_back(pm);
      m.push_back(mail);
    } else {
      to_a.msgs.push_back(pm);
      // crashmail's own copy as crashmail takes it best: CR line ends,
      // SEEN-BY and PATH lines of the usual width.
      pm.dest_node = kB.node;
      pm.text = PackedText(r, mail, true);
      to_b_k.msgs.push_back(pm);
      k.push_back(mail);
    }
  }

  // Crashmail B stores K as its own (the reference for E) and sends
  // nothing of it; then M, which it sends to A.
  std::string out;
  test::MakeDirs(dir / "xk");
  test::MakeDirs(dir / "xm");
  test::WriteFileBytes(dir / "xk/00000001.pkt", test::RawPacketBytes(to_b_k));
  ASSERT_TRUE(B.TossDir(dir / "xk", &out)) << out;
  for (const DirEntry& e : ListDirectory(B.Outbound())) (void)DeleteFile(B.Outbound() + e.name);
  test::WriteFileBytes(dir / "xm/00000002.pkt", test::RawPacketBytes(to_b));
  ASSERT_TRUE(B.TossDir(dir / "xm", &out)) << out;
  const std::map<std::string, Got> from_b = Sent(B.Outbound(), "139c03e7");
  ASSERT_EQ(from_b.size(), m.size()) << B.LogText();

  // A tosses X's packet and B's, and forwards to C and E.
  test::WriteFileBytes(A.Inbound() + "0000000a.pkt", test::RawPacketBytes(to_a));
  Deliver(B.Outbound(), "139c03e7", A.Inbound());
  Run(A, {"ImportEchoMail"});
  const std::map<std::string, Got> a_to_c = Sent(A.Outbound(), "139c04d2");
  ASSERT_EQ(a_to_c.size(), k.size() + m.size()) << ReadFileBytes(A.Cfg().LogsPath.Str() + "kelvo.log");
  const std::vector<std::string> via_a = {"5020/999"};
  for (const Mail& mail : k) {
    const std::string id = Id(mail.subject);
    ASSERT_TRUE(a_to_c.count(id)) << id;
    const Got& got = a_to_c.at(id);
    EXPECT_EQ(Differences(mail, got, via_a), "") << id;
    EXPECT_EQ(got.date, mail.date) << id;
    EXPECT_EQ(got.area, mail.area) << id;
  }
  for (const auto& [id, want] : from_b) {
    ASSERT_TRUE(a_to_c.count(id)) << id;
    EXPECT_EQ(Differences(want, a_to_c.at(id), via_a), "") << id << " (crashmail's copy)";
    EXPECT_EQ(a_to_c.at(id).date, want.date) << id;
  }

  // C tosses and packs; E (crashmail) tosses A's copies.
  Deliver(A.Outbound(), "139c04d2", C.Inbound());
  Deliver(A.Outbound(), "139c0003", E.Inbound());
  Run(C, {"ImportEchoMail", "PackMessageBases"});
  ASSERT_TRUE(E.Toss(&out)) << out;

  // C's bases, read from their bytes: sound, and every message as it went
  // in (its stored date to the second).
  std::map<std::string, JamRawMsg> stored;
  for (const char* tag : kAreas) {
    const std::string path = MsgBasePath(C.MsgBase(tag));
    EXPECT_EQ(test::JamBaseFaults(path), "") << tag;
    for (const JamRawMsg& msg : test::JamRawMessages(path)) stored[Id(msg.Field(6))] = msg;
  }
  ASSERT_EQ(stored.size(), k.size() + m.size());
  size_t big = 0;
  for (const auto& [id, msg] : stored) {
    size_t bytes = 0;
    for (const auto& field : msg.subfields) bytes += 8 + field.second.size();
    big += bytes > 8192;
  }
  EXPECT_GT(big, 10u);  // messages with more than 8 KB of subfields
  for (const Mail& mail : k) {
    const std::string id = Id(mail.subject);
    const Got got = FromBase(stored[id]);
    EXPECT_EQ(Differences(mail, got, via_a), "") << id << " stored at C";
    EXPECT_EQ(stored[id].date_written, UnixTime(mail.year, mail.month, mail.day, mail.hour, mail.min, mail.sec))
        << id;
  }
  for (const auto& [id, want] : from_b)
    EXPECT_EQ(Differences(want, FromBase(stored[id]), via_a), "") << id << " stored at C";

  // Crashmail E stores from A's copies of K what crashmail B stored from
  // X's packet of K itself: the same names, subject, kludges, text, date and
  // SEEN-BY entries
  // (crashmail cuts and trims some kludges, and stores a SEEN-BY line past
  // some length or number as text, alike in both; it garbles kludge lines
  // longer than 79 characters, differently from run to run, so messages
  // with such are left out of the kludges compared).
  std::map<std::string, JamRawMsg> at_b, at_e;
  for (const char* tag : kAreas) {
    for (const JamRawMsg& msg : test::JamRawMessages(B.BasePath(tag))) at_b[Id(msg.Field(6))] = msg;
    for (const JamRawMsg& msg : test::JamRawMessages(E.BasePath(tag))) at_e[Id(msg.Field(6))] = msg;
  }
  ASSERT_EQ(at_e.size(), k.size() + m.size()) << E.LogText();
  size_t body_kept_by_b = 0;
  for (const Mail& mail : k) {
    const std::string id = Id(mail.subject);
    ASSERT_TRUE(at_b.count(id) && at_e.count(id)) << id;
    const Got ref = FromBase(at_b[id]), got = FromBase(at_e[id]);
    EXPECT_EQ(std::make_tuple(got.from, got.to, got.subject, at_e[id].date_written),
              std::make_tuple(ref.from, ref.to, ref.subject, at_b[id].date_written))
        << id << " at crashmail E";
    bool short_kludges = true;
    for (const std::string& kl : mail.kludges) short_kludges = short_kludges && kl.size() < 80;
    if (short_kludges) {
      EXPECT_EQ(got.kludges, ref.kludges) << id << " at crashmail E";
    }
    EXPECT_EQ(got.body, ref.body) << id << " at crashmail E";
    body_kept_by_b += ref.body == mail.body;
    // Every SEEN-BY entry reaches crashmail (which reads each line on its
    // own: a line that began with a bare node number lost it).
    if (mail.seen.size() < 1000) {
      const std::set<std::string> have(got.seen.begin(), got.seen.end());
      for (const std::string& e : mail.seen) EXPECT_TRUE(have.count(e)) << id << " at crashmail E lacks " << e;
    }
  }
  // (The comparison means something: crashmail keeps most texts whole.)
  EXPECT_GT(body_kept_by_b, k.size() / 2);

  // D orders every area with all its messages: C sends them again from its
  // packed bases, with its stored dates.
  RawPacket order{kD, kC, "DPKT", {}};
  RawPacketMsg req;
  req.orig_net = kD.net;
  req.orig_node = kD.node;
  req.dest_net = kC.net;
  req.dest_node = kC.node;
  req.date = "05 Mar 26  13:04:59";
  req.to = "AreaFix";
  req.from = "D Sysop";
  req.subject = "DFIX";
  req.text = "\x01INTL 2:5020/1234 2:5020/1235\r";
  for (const char* tag : kAreas) req.text += std::string("+") + tag + " R=10000\r";
  order.msgs.push_back(req);
  test::WriteFileBytes(C.Inbound() + "0000000d.pkt", test::RawPacketBytes(order));
  Run(C, {"ImportEchoMail"});
  const std::map<std::string, Got> rescanned = Sent(C.Outbound(), "139c04d3");
  ASSERT_EQ(rescanned.size(), k.size() + m.size());
  const std::vector<std::string> via_a_c = {"5020/999", "5020/1234"};
  for (const Mail& mail : k) {
    const std::string id = Id(mail.subject);
    ASSERT_TRUE(rescanned.count(id)) << id;
    EXPECT_EQ(Differences(mail, rescanned.at(id), via_a_c), "") << id << " rescanned";
    EXPECT_EQ(rescanned.at(id).date, FtsDate(mail)) << id;
  }
  for (const auto& [id, want] : from_b)
    EXPECT_EQ(Differences(want, rescanned.at(id), via_a_c), "") << id << " rescanned";

  // jamnntpd takes C's packed bases: it counts every message and serves
  // them (every seventh is fetched; each fetch costs the server's reply
  // delay).
  test::Jamnntpd nntpd;
  test::NntpClient client;
  std::vector<std::string> groups;
  for (const char* tag : kAreas) groups.push_back(std::string(tag) + " A 2:5020/1234 " + MsgBasePath(C.MsgBase(tag)));
  std::string error;
  test::MakeDirs(dir / "nntp");
  ASSERT_TRUE(nntpd.Start(dir / "nntp/", groups, &client, &error)) << error;
  size_t counted = 0;
  for (const char* tag : kAreas) {
    int count = 0, first = 0, last = 0;
    ASSERT_TRUE(client.SelectGroup(tag, &count, &first, &last)) << tag;
    counted += static_cast<size_t>(count);
    for (int n = first; n <= last && count > 0; n += 7) EXPECT_EQ(client.Article(n).code, 220) << tag << " " << n;
  }
  client.Command("QUIT");
  nntpd.Stop();
  EXPECT_EQ(counted, k.size() + m.size());
}

}  // namespace
}  // namespace kelvo
