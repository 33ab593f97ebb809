// The sample tree's top lists: an ANSI template with placeholders, an
// exclusion list, more users with varied counts (among them accounts that
// must never show), and the GenerateTopLists section making all five.
#include <string>
#include <vector>

#include "commands.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/user.h"
#include "init_data.h"
#include "init_steps.h"

namespace kelvo::data_tool {
namespace {

constexpr char kEsc = '\x1b';

std::string Csi(const std::string& s) { return std::string(1, kEsc) + "[" + s; }
std::string At(int row, int col) { return Csi(std::to_string(row) + ";" + std::to_string(col) + "H"); }
std::string Box(unsigned char c, int n = 1) { return std::string(n, static_cast<char>(c)); }

// An 80-column screen in code page 437: a double frame, the description as
// title, ten positions with name and value. Right borders are placed by
// cursor moves, so they stand whatever the filled-in widths come to.
std::string TopListTemplate() {
  std::string t = Csi("0m") + Csi("2J") + At(1, 1);
  const std::string frame = Csi("1;34m");
  t += frame + Box(0xC9) + Box(0xCD, 78) + Box(0xBB) + "\r\n";
  t += frame + Box(0xBA) + Csi("1;37m") + "  @DE" + At(2, 80) + frame + Box(0xBA) + "\r\n";
  t += frame + Box(0xCC) + Box(0xCD, 78) + Box(0xB9) + "\r\n";
  t += frame + Box(0xBA) + Csi("0;36m") + "  ##  " + Csi("1;33m") + "Name" +
       At(4, 45) + "Value" + At(4, 80) + frame + Box(0xBA) + "\r\n";
  for (int i = 1; i <= 10; ++i) {
    const std::string nn = ZeroPad2(i);
    t += frame + Box(0xBA) + Csi("0;36m") + "  " + nn + ". " + Csi("1;36m") + "@NA" + nn +
         "  " + Csi("1;37m") + "@DA" + nn + At(4 + i, 80) + frame + Box(0xBA) + "\r\n";
  }
  t += frame + Box(0xC8) + Box(0xCD, 78) + Box(0xBC) + "\r\n" + Csi("0m");
  // What follows Ctrl-Z (a note for whoever edits the file) is never copied.
  t += "\x1a" "Positions 01-99 may be used; @NA00 and missing ones show no_user.\r\n";
  return t;
}

// Counts chosen so that every list orders them differently.
const SampleUser kUsers[] = {
    {"Marta Quill", "Quill", 0, 812, 95, 12, 1430},
    {"Dov Haskel", "", 0, 377, 410, 3, 52},
    {"Ines Varga", "Varga", 0, 1290, 38, 41, 260},
    {"Tomo Arai", "", 0, 45, 7, 0, 310},
    {"Lev Orlik", "", 0, 2210, 1200, 88, 980},
    {"Pia Brenner", "", 0, 0, 0, 0, 14},
    {"Ruth Okafor", "", 0, 630, 230, 150, 630},
    {"Sam Delacroix", "", 0, 98, 61, 5, 2},
    {"Noor Saleh", "", 0, 154, 19, 27, 775},
    {"Eli Fenwick", "", 0, 12, 2, 1, 40},
    {"Kasia Wolny", "", 0, 1875, 980, 240, 33},
    {"Ben Oduya", "", 0, 503, 145, 9, 1210},
    {"Old Account", "", ufDeleted, 9000, 9000, 9000, 9000},
    {"Test Account", "", ufNoTopList, 8000, 8000, 8000, 8000},
    {"Co Sysop", "Assistant", 0, 7000, 7000, 7000, 7000},  // in exclude.txt
};

struct SampleList {
  const char* Suffix;  // of the keys: "top" + suffix + name
  const char* Output;
  const char* Desc;
};

const SampleList kLists[] = {
    {"_call_", "callers.ans", "Top Callers"},
    {"_post_", "posters.ans", "Top Posters"},
    {"_dl_", "downloaders.ans", "Top Downloaders"},
    {"_ul_", "uploaders.ans", "Top Uploaders"},
    {"_pcr_", "ratio.ans", "Posts per 100 Calls"},
};

std::string IniSection(const std::string& dir) {
  // The switches come first: a key is matched by its prefix, so a line
  // top_call_template= above top_call= would be read as the switch.
  std::string s =
      "\r\n"
      "[GenerateTopLists]\r\n"
      "; A list is made only when its switch is exactly 1.\r\n"
      "top_call=1\r\ntop_post=1\r\ntop_dl=1\r\ntop_ul=1\r\ntop_pcr=1\r\n"
      "exclude_list=" + dir + "exclude.txt\r\n"
      "sort_top=1\r\n"
      "no_user=No one\r\n";
  for (const SampleList& l : kLists) {
    const std::string key = std::string("top") + l.Suffix;
    s += key + "template=" + dir + "template.ans\r\n" + key + "output=" + dir + l.Output +
         "\r\n" + key + "desc=" + l.Desc + "\r\n" + key + "namelen=30\r\n" + key +
         "datalen=10\r\n";
  }
  return s;
}

}  // namespace

bool InitTopLists(InitContext& ctx) {
  UseTreeConfig(ctx);
  const std::string dir = ctx.Root + "toplists/";
  if (!MakePath(dir)) {
    Err("kelvo-data init: cannot create " + dir + "\n");
    return false;
  }
  // The users step wrote the first accounts; these follow them.
  return AppendSampleUsers(kUsers) && WriteNewFile(dir + "template.ans", TopListTemplate()) &&
         WriteNewFile(dir + "exclude.txt",
                      "; Names kept out of the top lists, one a line (case does not\r\n"
                      "; matter). Either of an account's two names excludes it.\r\n"
                      "\r\n"
                      "  assistant  \r\n") &&
         AppendIni(ctx, IniSection(dir));
}

}  // namespace kelvo::data_tool
