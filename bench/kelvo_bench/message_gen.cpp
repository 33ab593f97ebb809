/*
 * Builds echomail messages from fixed word lists and one seeded generator. Next advances the
 * clock, settles the area and the author, and either answers a recent message of that area or
 * starts a new subject. It then appends the kludges, quotes, text, tear line, origin, SEEN-BY and
 * PATH in that order, and remembers the message as a possible parent. Every choice draws from the
 * same Rnd, so a draw added, dropped or moved changes what the same seed gives from there on.
 */
#include "message_gen.h"

#include <cstdio>

#include "common/strings.h"

namespace kelvo::bench {
namespace {

const char* const kFirst[] = {"Alex", "Boris", "Carla", "Dmitry", "Elena", "Frank", "Greta",
                              "Hans", "Irina", "Jan", "Kurt", "Lena", "Mikhail", "Nina",
                              "Oleg", "Petra", "Quinn", "Roman", "Sergey", "Tanja", "Ulf",
                              "Vera", "Walter", "Xenia", "Yuri", "Zoe"};
const char* const kLast[] = {"Ivanov", "Mueller", "Smith", "Petrov", "Jansen", "Novak",
                             "Schmidt", "Kuznetsov", "Berg", "Lindqvist", "Horvath",
                             "Kowalski", "Fischer", "Sokolov", "Weber", "Nilsson",
                             "Popov", "Wagner", "Dvorak", "Meyer"};
const char* const kWords[] = {
    "the", "a", "and", "to", "of", "is", "in", "it", "that", "for", "you", "was", "on",
    "with", "as", "have", "be", "at", "not", "this", "but", "they", "from", "or", "by",
    "modem", "node", "echo", "mail", "point", "sysop", "bbs", "packet", "tosser", "mailer",
    "nodelist", "zone", "net", "file", "archive", "message", "base", "reply", "thread",
    "linux", "dos", "windows", "kernel", "driver", "config", "script", "binary", "source",
    "compile", "version", "release", "patch", "bug", "feature", "upgrade", "backup", "disk",
    "drive", "memory", "network", "router", "cable", "phone", "line", "speed", "baud",
    "really", "think", "because", "would", "could", "should", "about", "there", "their",
    "which", "when", "what", "where", "some", "other", "time", "years", "people", "work",
    "again", "still", "never", "always", "maybe", "probably", "exactly", "however", "yes",
    "no", "well", "good", "bad", "old", "new", "first", "last", "long", "little", "great",
    "problem", "question", "answer", "idea", "reason", "example", "system", "program"};
const char* const kSoftware[] = {"GoldED+/LNX 1.1.5-b20170303", "GoldED+/W32-MINGW 1.1.5",
                                 "hpt/lnx 1.9.0-cur", "JamNNTPd/Linux 1.3",
                                 "Mystic BBS v1.12 A47", "FMail-lnx64 2.1.0.18"};
const char* const kBbs[] = {"The Fido Station", "Night Owl BBS", "Byte Barn", "Echo Point",
                            "Old Modem Club", "Northern Lights", "Packet Pushers",
                            "Retro Hub"};
constexpr int kNets[] = {5020, 5030, 450, 463, 4500, 5001, 221, 292};

// N comes from the array's type, so a list can grow without other edits, but a new length also
// changes what a seed picks.
template <typename T, size_t N>
const T& Pick(TBenchRandom& rnd, const T (&list)[N]) {
  return list[rnd.Below(N)];
}

std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// The entries net/node as FTN writes them, wrapped at 79 characters.
void NodeLines(std::vector<std::string>& lines, const std::string& prefix,
               const std::vector<std::pair<int, int>>& nodes) {
  // 5020/1, 5020/17 and 450/9 become "5020/1 17 450/9" after the prefix: the net is written only
  // where it changes.
  std::string line = prefix;
  int last_net = -1;
  for (const auto& [net, node] : nodes) {
    std::string entry = net == last_net ? std::to_string(node)
                                        : std::to_string(net) + "/" + std::to_string(node);
    last_net = net;
    // The 1 is the space before the entry, so a line ends at 78 characters at most. The new line
    // spells out the net again, because the short form refers to a net named earlier on the same
    // line.
    if (line.size() + entry.size() + 1 >= 79) {
      lines.push_back(line);
      line = prefix + std::to_string(net) + "/" + std::to_string(node);
      continue;
    }
    if (line.size() > prefix.size()) line += ' ';
    line += entry;
  }
  lines.push_back(line);
}

}  // namespace

// Counts one byte for the end of each line. The MSGID is counted through its kludge in Lines, not
// through MsgId.
int64_t TGenMessage::Bytes() const {
  int64_t n = static_cast<int64_t>(From.size() + To.size() + Subject.size());
  for (const std::string& l : Lines) n += static_cast<int64_t>(l.size()) + 1;
  return n;
}

// The clock starts at a fixed second and not at the current time, which keeps the dates equal from
// run to run.
TMessageGen::TMessageGen(uint64_t seed, int areas)
    : Rnd(seed), Areas(areas), Clock(1767225600), Recent(static_cast<size_t>(areas)) {}

// Area 7 gives "LINUX.BENCH07", since 7 % 6 is 1.
std::string TMessageGen::AreaTag(int area) {
  static const char* const kGroups[] = {"FIDO", "LINUX", "RETRO", "NET", "TALK", "SYSOP"};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s.BENCH%02d", kGroups[area % 6], area);
  return buf;
}

// Next splits a parent's name at this space for the greeting and the initials, so the names in
// both lists must hold no space.
std::string TMessageGen::Name() {
  return std::string(Pick(Rnd, kFirst)) + " " + Pick(Rnd, kLast);
}

// Draws a wanted length and adds words until it is reached. A word that could pass max_chars ends
// the text early, so the result may fall short of the wanted length but does not exceed max_chars.
std::string TMessageGen::Words(int min_chars, int max_chars) {
  int want = Rnd.Between(min_chars, max_chars);
  std::string s;
  while (static_cast<int>(s.size()) < want) {
    std::string w = Pick(Rnd, kWords);
    if (static_cast<int>(s.size() + w.size()) + 1 > max_chars) break;
    if (!s.empty()) s += ' ';
    s += w;
  }
  if (!s.empty()) s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
  return s;
}

void TMessageGen::Paragraphs(std::vector<std::string>& lines, int count) {
  int in_paragraph = 0;
  for (int i = 0; i < count; ++i) {
    // A paragraph has at least four lines before a break can come. The empty line uses up a turn,
    // so count is the number of lines added, breaks included.
    if (in_paragraph > 3 && Rnd.Chance(200)) {
      lines.emplace_back();
      in_paragraph = 0;
      continue;
    }
    lines.push_back(Words(45, 76));
    ++in_paragraph;
  }
}

// An area of 0 or more must be below the number given to the constructor, as it indexes Recent.
TGenMessage TMessageGen::Next(int area) {
  TGenMessage m;
  // A quarter of the areas carry three quarters of the traffic.
  if (area < 0) {
    // With 8 areas, areas 0 and 1 are the busy ones: they get 750 of 1000 messages directly and a
    // quarter of the other 250, about 812 in all. Below 4 areas, one is busy.
    int busy = Areas / 4 > 0 ? Areas / 4 : 1;
    area = Rnd.Chance(750) ? static_cast<int>(Rnd.Below(static_cast<uint32_t>(busy)))
                           : static_cast<int>(Rnd.Below(static_cast<uint32_t>(Areas)));
  }
  m.Area = area;
  Clock += Rnd.Between(1, 40);
  m.Written = UnixToDateTime(static_cast<uint32_t>(Clock));
  m.From = Name();
  m.Orig = {2, static_cast<uint16_t>(Pick(Rnd, kNets)), static_cast<uint16_t>(Rnd.Between(4, 400)), 0};
  m.MsgId = AddrToStr(m.Orig) + " " + Hex8(static_cast<uint32_t>(Rnd.Next()) ^ ++Serial);

  std::vector<TRecent>& recent = Recent[static_cast<size_t>(area)];
  const TRecent* parent = nullptr;
  // parent points into recent, so recent must not change until the last use of parent; this
  // message is added only at the end.
  if (!recent.empty() && Rnd.Chance(350)) parent = &recent[Rnd.Below(static_cast<uint32_t>(recent.size()))];
  if (parent) {
    m.To = parent->From;
    // The prefix is put on once, however long the thread grows.
    m.Subject = parent->Subject.compare(0, 4, "Re: ") == 0 ? parent->Subject
                                                           : Copy("Re: " + parent->Subject, 1, 71);
  } else {
    m.To = Rnd.Chance(600) ? "All" : Name();
    m.Subject = Words(8, 40);
  }

  std::vector<std::string>& l = m.Lines;
  l.push_back("\x01MSGID: " + m.MsgId);
  if (parent) l.push_back("\x01REPLY: " + parent->MsgId);
  if (Rnd.Chance(500)) l.push_back(std::string("\x01PID: ") + Pick(Rnd, kSoftware));
  else l.push_back(std::string("\x01TID: ") + Pick(Rnd, kSoftware));
  // The literal is split because a hex escape takes in each hex digit that follows it: unsplit,
  // the C of CHRS would become part of the escape.
  l.push_back("\x01" "CHRS: CP866 2");
  if (Rnd.Chance(400)) l.push_back("\x01TZUTC: 0300");
  if (parent) {
    // "Greta Berg" gives "GB".
    std::string initials = {parent->From[0], parent->From[parent->From.find(' ') + 1]};
    l.push_back("Hello " + parent->From.substr(0, parent->From.find(' ')) + "!");
    l.emplace_back();
    int quoted = Rnd.Between(2, 6);
    for (int i = 0; i < quoted; ++i) l.push_back(" " + initials + "> " + Words(40, 70));
    l.emplace_back();
  }
  // Mostly short texts, a quarter of middle length, a few long ones.
  int roll = static_cast<int>(Rnd.Below(100));
  int text_lines = roll < 70 ? Rnd.Between(3, 18) : roll < 95 ? Rnd.Between(18, 60) : Rnd.Between(60, 250);
  Paragraphs(l, text_lines);
  l.emplace_back();
  l.push_back("--- " + std::string(Pick(Rnd, kSoftware)));
  l.push_back(" * Origin: " + std::string(Pick(Rnd, kBbs)) + " (" + AddrToStr(m.Orig) + ")");

  std::vector<std::pair<int, int>> seen;
  int nets = Rnd.Between(1, 4);
  for (int n = 0; n < nets; ++n) {
    // Starts at another net for each area and goes round the list. With at most 4 turns over 8
    // nets, no net comes up twice in this loop.
    int net = kNets[(static_cast<size_t>(n) + area) % std::size(kNets)];
    int count = Rnd.Between(2, 14);
    int node = Rnd.Between(4, 20);
    for (int k = 0; k < count; ++k) {
      seen.push_back({net, node});
      node += Rnd.Between(1, 30);
    }
  }
  seen.push_back({m.Orig.Net, m.Orig.Node});
  seen.push_back({5020, 1});
  NodeLines(l, "SEEN-BY: ", seen);
  std::vector<std::pair<int, int>> path = {{m.Orig.Net, m.Orig.Node}};
  int hops = Rnd.Between(0, 3);
  for (int h = 0; h < hops; ++h) path.push_back({Pick(Rnd, kNets), Rnd.Between(1, 99)});
  path.push_back({5020, 1});
  NodeLines(l, "\x01PATH: ", path);

  TRecent self{m.MsgId, m.Subject, m.From};
  // Up to 64 messages an area are kept. After that a random one gives way, so memory stays bounded
  // while an old message can still get a reply.
  if (recent.size() < 64) recent.push_back(self);
  else recent[Rnd.Below(64)] = self;
  return m;
}

}  // namespace kelvo::bench
