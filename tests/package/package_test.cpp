// The Debian package that "./kelvo.sh deb" makes ("./kelvo.sh test" makes it
// before the tests run): lintian finds no error in it, and installed with
// dpkg on this machine it puts kelvo and kelvo-data in /usr/bin, the manual
// pages where man finds them and the examples in /usr/share/doc; the
// installed programs run from there; and it is removed again, also when a
// check failed. Test runs on one machine take turns with the install.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_env.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

std::string Package() {
  const std::string dir = SourceDir() + "build/deb/";
  if (!fs::is_directory(dir)) return "";
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("kelvo_", 0) == 0 && e.path().extension() == ".deb") return e.path().string();
  }
  return "";
}

#define NEED_PACKAGE(deb)                                                             \
  const std::string deb = Package();                                                 \
  if (deb.empty()) GTEST_SKIP() << "no package in build/deb: ./kelvo.sh deb makes it " \
                                   "(./kelvo.sh test does before the tests)"

TEST(PackageTest, LintianFindsNoError) {
  NEED_PACKAGE(deb);
  if (RunShell("command -v lintian >/dev/null") != 0) GTEST_SKIP() << "lintian is not installed";
  std::string out;
  EXPECT_EQ(RunShell("lintian --fail-on error '" + deb + "'", &out), 0) << out;
  EXPECT_EQ(out.find("\nE: "), std::string::npos) << out;
}

// Runs a dpkg command, waiting while another program holds dpkg's lock.
int Dpkg(const std::string& sudo, const std::string& args, std::string* out) {
  int status = -1;
  for (int attempt = 0; attempt < 120; ++attempt) {
    status = RunShell(sudo + "dpkg " + args, out);
    if (status == 0 || out->find("lock") == std::string::npos) break;
    sleep(1);
  }
  return status;
}

TEST(PackageTest, InstallsRunsFromUsrBinAndIsRemoved) {
  NEED_PACKAGE(deb);
  std::string sudo;
  if (geteuid() != 0) {
    if (RunShell("sudo -n true") != 0) GTEST_SKIP() << "installing needs root or sudo without a password";
    sudo = "sudo -n ";
  }
  // One install at a time on this machine, whoever runs the tests.
  int lock = open("/tmp/kelvo-package-test.lock", O_CREAT | O_RDWR, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lock};
  std::string out;
  if (RunShell("dpkg-query -W -f='${Status}' kelvo 2>/dev/null | grep -q 'install ok installed'") == 0) {
    GTEST_SKIP() << "a kelvo package is installed on this machine already; it is left alone";
  }

  ASSERT_EQ(Dpkg(sudo, "-i '" + deb + "'", &out), 0) << out;
  struct Remove {
    std::string sudo;
    ~Remove() {
      std::string out;
      EXPECT_EQ(Dpkg(sudo, "-r kelvo", &out), 0) << out;
      EXPECT_FALSE(fs::exists("/usr/bin/kelvo")) << "removing the package left /usr/bin/kelvo";
    }
  } remove{sudo};

  EXPECT_EQ(RunShell("/usr/bin/kelvo --version", &out), 0);
  EXPECT_EQ(out, "kelvo 1.12 A9\n");
  // What the package holds; a machine set up to leave out documentation
  // (path-exclude in dpkg.cfg.d, as slim images are) does not unpack it, so
  // man is asked only where the pages landed.
  std::string contents;
  ASSERT_EQ(RunShell("dpkg-deb -c '" + deb + "'", &contents), 0) << contents;
  for (const char* file : {"./usr/share/man/man1/kelvo.1.gz", "./usr/share/man/man1/kelvo-data.1.gz",
                           "./usr/share/man/man5/kelvo.ini.5.gz",
                           "./usr/share/doc/kelvo/examples/kelvo.ini",
                           "./usr/share/doc/kelvo/examples/kelvo.service",
                           "./usr/share/doc/kelvo/examples/kelvo.timer",
                           "./usr/share/doc/kelvo/examples/kelvo.crontab"}) {
    EXPECT_NE(contents.find(std::string(" ") + file + "\n"), std::string::npos) << file;
  }
  if (fs::exists("/usr/share/man/man5/kelvo.ini.5.gz") && RunShell("command -v man >/dev/null") == 0) {
    for (const char* page : {"kelvo", "kelvo-data", "kelvo.ini"}) {
      EXPECT_EQ(RunShell(std::string("man -w ") + page, &out), 0) << page << ": " << out;
    }
  }
  TempDir dir;
  const std::string tree = dir.Path() + "bbs/";
  ASSERT_EQ(RunShell("/usr/bin/kelvo-data init '" + tree + "'", &out), 0) << out;
  EXPECT_EQ(RunShell("/usr/bin/kelvo-data check '" + tree + "'", &out), 0) << out;
  EXPECT_EQ(RunShell("cd '" + tree + "' && env -u pelmarbbs timeout 300 /usr/bin/kelvo kelvo.ini -NOSCREEN",
                     &out),
            0)
      << out;
}

}  // namespace
}  // namespace kelvo::test
