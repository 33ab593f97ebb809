// CrashmailSystem: an FTN system of a test network run by crashmail, with
// its JAM bases, its BinkleyTerm outbound (named "fidonet" as binkd wants
// it) and its inbound in a directory of its own. Its sysop writes mail with
// crashwrite and posts it with TOSSDIR, which forwards it to the linked
// node; what the mailer delivers is tossed with TOSS.
#ifndef KELVO_TESTS_SUPPORT_CRASHMAIL_SYSTEM_H_
#define KELVO_TESTS_SUPPORT_CRASHMAIL_SYSTEM_H_

#include <string>
#include <vector>

#include "support/jam_read.h"

namespace kelvo::test {

class CrashmailSystem {
 public:
  CrashmailSystem() = default;
  CrashmailSystem(const CrashmailSystem&) = delete;
  CrashmailSystem& operator=(const CrashmailSystem&) = delete;

  // dir ends in "/". akas: the system's addresses (the first is its main
  // one); link: the one node it exchanges mail with, with the packet
  // password and bundles of the packer ("ZIP", or "" for raw packets);
  // areas: the echo tags, all exported to link.
  void Configure(const std::string& dir, const std::vector<std::string>& akas,
                 const std::string& link, const std::string& password,
                 const std::vector<std::string>& areas, const std::string& packer = "ZIP");

  // One message written by the sysop with crashwrite, waiting to be
  // posted: echomail of an area, or with area "" a netmail to to_addr.
  bool Write(const std::string& area, const std::string& from, const std::string& to,
             const std::string& subject, const std::vector<std::string>& text,
             const std::string& to_addr, std::string* error);
  // Posts what Write made (TOSSDIR ... NOSECURITY): stored here and packed
  // for the link into the outbound.
  bool PostWritten(std::string* output);
  // Tosses the inbound (TOSS).
  bool Toss(std::string* output);
  // Tosses the packets of dir as its own mail, whoever they are from
  // (TOSSDIR ... NOSECURITY), forwarding them to the link.
  bool TossDir(const std::string& dir, std::string* output);

  // The messages of an area ("NETMAIL", "BAD" or an echo tag).
  std::vector<ReadMsg> Messages(const std::string& area) const;
  // The JAM base of an area (its path without extension).
  std::string BasePath(const std::string& area) const;

  const std::string& Dir() const { return dir_; }
  std::string Inbound() const { return dir_ + "inbound/"; }
  std::string Unsecure() const { return dir_ + "unsecure/"; }
  std::string Outbound() const { return dir_ + "fidonet/"; }
  std::string LogText() const;

 private:
  bool Run(const std::string& args, std::string* output);

  std::string dir_;
  std::string main_;
  std::string link_;
  int written_ = 0;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_CRASHMAIL_SYSTEM_H_
