/*
 * Drives crashmail and crashwrite through the shell for one FTN system. Configure must run first:
 * it makes the directories and the settings file and keeps the addresses that later commands use.
 * Write leaves a message in written/, PostWritten tosses that directory and Toss the inbound, both
 * by way of Run. Messages reads the JAM bases from disk, at the paths BasePath also put into the
 * settings.
 */
#include "support/crashmail_system.h"

#include <cctype>

#include "support/test_env.h"

namespace kelvo::test {

namespace {

// The JAM base of an area: its tag in lower case, dots made underscores.
std::string AreaFileName(const std::string& area) {
  std::string name;
  // Through unsigned char, as tolower is undefined for negative values other than EOF. Tags that
  // differ only in case, or in a dot against an underscore, share one base.
  for (char c : area) name += c == '.' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Makes a text with spaces one shell word. Nothing is escaped, so s must not hold a single quote.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void CrashmailSystem::Configure(const std::string& dir, const std::vector<std::string>& akas,
                                const std::string& link, const std::string& password,
                                const std::vector<std::string>& areas, const std::string& packer) {
  dir_ = dir;
  // Throws std::out_of_range when akas is empty. This and dir_ are set before the settings are put
  // together, as BasePath and the area lines need them.
  main_ = akas.at(0);
  for (const char* d : {"inbound", "unsecure", "fidonet", "tmp", "pkt", "msg", "written", "text"})
    MakeDirs(dir + d);
  std::string prefs =
      "SYSOP \"Sysop B\"\n"
      "LOGFILE \"" + dir + "crashmail.log\"\nLOGLEVEL 3\n"
      "DUPEFILE \"" + dir + "dupes\" 200\nDUPEMODE BAD\n"
      "INBOUND \"" + dir + "inbound\"\nOUTBOUND \"" + dir + "fidonet\"\n"
      "TEMPDIR \"" + dir + "tmp\"\nCREATEPKTDIR \"" + dir + "pkt\"\n"
      "PACKETDIR \"" + dir + "fidonet\"\nSTATSFILE \"" + dir + "stats\"\n"
      "IMPORTSEENBY\nCHECKPKTDEST\n"
      "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j -o %a\" \"PK\"\n";
  for (const std::string& a : akas) prefs += "AKA " + a + "\nDOMAIN \"fidonet\"\n";
  prefs += "NODE " + link + " \"" + packer + "\" \"" + password + "\"\n"
           "NETMAIL \"NETMAIL\" " + main_ + " JAM \"" + BasePath("NETMAIL") + "\"\n"
           "AREA \"BAD\" " + main_ + " JAM \"" + BasePath("BAD") + "\"\n";
  // The EXPORT line belongs to the AREA before it; NETMAIL and BAD above get none.
  for (const std::string& area : areas)
    prefs += "AREA \"" + area + "\" " + main_ + " JAM \"" + BasePath(area) + "\"\nEXPORT " + link + "\n";
  WriteFileBytes(dir + "crashmail.prefs", prefs);
  link_ = link;
}

bool CrashmailSystem::Write(const std::string& area, const std::string& from,
                            const std::string& to, const std::string& subject,
                            const std::vector<std::string>& text, const std::string& to_addr,
                            std::string* error) {
  std::string body;
  for (const std::string& line : text) body += line + "\n";
  // The counter gives each message a text file of its own: 1.txt, then 2.txt.
  std::string file = dir_ + "text/" + std::to_string(++written_) + ".txt";
  WriteFileBytes(file, body);
  std::string args = "DIR " + dir_ + "written TEXT " + file + " FROMNAME " + Quoted(from) +
                     " FROMADDR " + main_ + " TONAME " + Quoted(to) + " TOADDR " +
                     (to_addr.empty() ? link_ : to_addr) + " SUBJECT " + Quoted(subject);
  // Without AREA the message is a netmail, and an origin is given for echomail only.
  if (!area.empty()) args += " AREA " + area + " ORIGIN " + Quoted("The uplink");
  std::string out;
  // A program that hangs is ended by timeout with a nonzero status and so counts as failed; the
  // empty input keeps it from waiting for a key. The paths are not quoted, so dir_ must not
  // contain spaces.
  int rc = RunShell("cd " + dir_ + " && timeout 30 crashwrite " + args + " </dev/null", &out);
  if (rc != 0 && error) *error = "crashwrite failed: " + out;
  return rc == 0;
}

bool CrashmailSystem::PostWritten(std::string* output) { return TossDir(dir_ + "written", output); }

bool CrashmailSystem::TossDir(const std::string& dir, std::string* output) {
  return Run("TOSSDIR " + dir + " NOSECURITY", output);
}

bool CrashmailSystem::Toss(std::string* output) { return Run("TOSS", output); }

bool CrashmailSystem::Run(const std::string& args, std::string* output) {
  return RunShell("cd " + dir_ + " && timeout 60 crashmail SETTINGS " + dir_ + "crashmail.prefs " +
                      args + " </dev/null",
                  output) == 0;
}

std::vector<ReadMsg> CrashmailSystem::Messages(const std::string& area) const {
  return ReadJamBase(BasePath(area));
}

std::string CrashmailSystem::BasePath(const std::string& area) const {
  return dir_ + "msg/" + AreaFileName(area);
}

std::string CrashmailSystem::LogText() const { return ReadFileBytes(dir_ + "crashmail.log"); }

}  // namespace kelvo::test
