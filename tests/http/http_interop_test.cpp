// The web client, driven as the device query drives it, against real Digest
// servers: Apache's mod_auth_digest and lighttpd's mod_auth, each on port 80
// of its own loopback address, started and stopped here by PID.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/http/device_query.h"
#include "core/session/session.h"
#include "http_test_server.h"
#include "support/scenario.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

// Fixed install paths. Each test skips when the server binary there is not executable.
constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kLighttpd = "/usr/sbin/lighttpd";
// The realm appears in both server configs and also enters each stored hash, so all three must
// agree.
constexpr const char* kRealm = "a realm";
// A user name with a quote and a backslash, which the Authorization line
// carries as a quoted string.
constexpr const char* kOddUser = "ad\"m\\in";
const std::string kOddUserLogin =
    "104: type 1003 \"ad\\\"m\\\\in\"; type 1005 \"secret\"; click 1\n";

// Tells whether anything accepts a TCP connection on port 80 of the address. The probe socket is
// closed right away either way.
bool accepts_on_80(std::uint32_t address) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(80);
  sa.sin_addr.s_addr = htonl(address);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// A peer server in a temporary folder of its own.
class Peer {
 public:
  // Stops the server and deletes the folder, so a test that fails part-way still leaves no process
  // or files behind.
  ~Peer() { stop(); }

  // Builds the peer's tree: the device page at doc/admin/advanced, a run folder for logs and the
  // pid file, and an htdigest file. That file gives both admin and kOddUser the password "secret",
  // one line each: user:realm:MD5(user:realm:password).
  bool make_folder() {
    char tmpl[] = "/tmp/zuv-http-peer-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    // The servers read their files as www-data.
    ::chmod(dir_.c_str(), 0755);
    fs::create_directories(dir_ / "doc/admin");
    fs::create_directories(dir_ / "run");
    write("doc/admin/advanced",
          test::device_page("ZUV-4100", "00:11:22:33:44:55", "4.1.2.7", "2.0", "SN1234"));
    std::string htdigest;
    for (std::string user : {"admin", kOddUser})
      htdigest += user + ":" + kRealm + ":" +
                  test::md5_hex_reference(user + ":" + kRealm + ":secret") + "\n";
    write("htdigest", htdigest);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // mkdtemp creates the folder 0700. Every directory becomes 0755 and every file 0644, so a
    // server that reads as www-data can reach them.
    for (auto& e : fs::recursive_directory_iterator(dir_))
      ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    ::chmod((dir_ / "run").c_str(), 0777);
    return true;
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }

  // Starts argv and waits (at most five seconds) until port 80 answers.
  bool start(std::vector<std::string> argv, std::uint32_t address) {
    pid_ = ::fork();
    // The child sends stdout to run/stdout.log and appends stderr to the same file, then execs. If
    // execv fails, _exit(127) ends the child without running the parent's exit handlers.
    if (pid_ == 0) {
      std::string log = (dir_ / "run/stdout.log").string();
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      std::vector<char*> args;
      // argv is taken by value, so these char pointers stay valid until execv.
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    // The parent polls every 20 ms. It returns true once port 80 accepts, and false if the child
    // has already exited; pid_ is then reset because that child was reaped. After 5 s it also
    // returns false, but pid_ is kept, so stop() still kills the server.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (accepts_on_80(address)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Sends SIGTERM and polls every 10 ms for up to 5 s, then uses SIGKILL and a blocking wait. pid_
  // and dir_ are cleared afterwards, so a second call, such as from the destructor, does nothing.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      // The error_code overload keeps a failed removal from throwing out of stop() or the
      // destructor.
      fs::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  // Joins the child's output and the server's error log into one text for failure messages. A file
  // that is missing adds nothing.
  std::string log() {
    std::ifstream in(dir_ / "run/stdout.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream err(dir_ / "run/error.log");
    all.append(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return all;
  }

  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::is_root())
      GTEST_SKIP() << "needs root to run the peers on port 80 of a loopback address";
    address_ = test::address_for_current_test();
    // Each test gets a fresh folder, and the server config is written into it.
    ASSERT_TRUE(peer_.make_folder());
  }

  // Apache runs as one foreground process (-X) that listens only on the test address at port 80.
  // It guards /admin with Digest MD5 and qop auth, keep-alive is off, nonces last 1 second and nc
  // checking is on. The stale-nonce test relies on that 1-second lifetime.
  void start_apache() {
    if (::access(kApache, X_OK) != 0) GTEST_SKIP() << kApache << " is not installed";
    if (!::getpwnam("www-data")) GTEST_SKIP() << "no www-data user for Apache";
    std::string d = peer_.dir().string();
    std::string m = "/usr/lib/apache2/modules/";
    peer_.write("httpd.conf",
                "ServerRoot " + d + "\nServerName zuv-test\nListen " + test::dotted(address_) +
                    ":80\n"
                    "LoadModule mpm_prefork_module " +
                    m +
                    "mod_mpm_prefork.so\n"
                    "LoadModule authn_core_module " +
                    m +
                    "mod_authn_core.so\n"
                    "LoadModule authn_file_module " +
                    m +
                    "mod_authn_file.so\n"
                    "LoadModule authz_core_module " +
                    m +
                    "mod_authz_core.so\n"
                    "LoadModule authz_user_module " +
                    m +
                    "mod_authz_user.so\n"
                    "LoadModule auth_digest_module " +
                    m +
                    "mod_auth_digest.so\n"
                    "LoadModule mime_module " +
                    m +
                    "mod_mime.so\n"
                    "TypesConfig /dev/null\nPidFile " +
                    d + "/run/httpd.pid\nErrorLog " + d + "/run/error.log\nMutex file:" + d +
                    "/run\nDefaultRuntimeDir " + d +
                    "/run\nUser www-data\nGroup www-data\nKeepAlive Off\nDocumentRoot " + d +
                    "/doc\n<Location /admin>\n  AuthType Digest\n  AuthName \"" + kRealm +
                    "\"\n  AuthDigestProvider file\n  AuthUserFile " + d +
                    "/htdigest\n  AuthDigestAlgorithm MD5\n  AuthDigestQop auth\n"
                    "  AuthDigestNonceLifetime 1\n  AuthDigestNcCheck On\n  Require valid-user\n"
                    "</Location>\n");
    // The failure message carries the server's logs.
    ASSERT_TRUE(peer_.start({kApache, "-X", "-f", d + "/httpd.conf"}, address_)) << peer_.log();
  }

  void start_lighttpd(const std::string& algorithms) {
    if (::access(kLighttpd, X_OK) != 0) GTEST_SKIP() << kLighttpd << " is not installed";
    std::string d = peer_.dir().string();
    // algorithms goes straight into auth.require, so "SHA-256|MD5" offers both.
    // server.max-keep-alive-requests = 0 turns keep-alive off, as in the Apache config.
    peer_.write("lighttpd.conf",
                "server.document-root = \"" + d + "/doc\"\nserver.bind = \"" +
                    test::dotted(address_) + "\"\nserver.port = 80\nserver.errorlog = \"" + d +
                    "/run/error.log\"\nserver.max-keep-alive-requests = 0\n"
                    "server.modules = ( \"mod_auth\", \"mod_authn_file\" )\n"
                    "auth.backend = \"htdigest\"\nauth.backend.htdigest.userfile = \"" +
                    d +
                    "/htdigest\"\nauth.require = ( \"/admin\" => ( \"method\" => \"digest\", "
                    "\"realm\" => \"" +
                    kRealm +
                    "\", \"require\" => \"valid-user\", "
                    "\"algorithm\" => \"" +
                    algorithms + "\" ) )\n");
    ASSERT_TRUE(peer_.start({kLighttpd, "-D", "-f", d + "/lighttpd.conf"}, address_))
        << peer_.log();
  }

  // The child runs `queries` queries (sleeping pause_ms of real time between
  // them) and checks the fields and the algorithm it answered with.
  test::ScenarioResult run(const std::string& script, int queries = 1, int pause_ms = 0,
                           std::string algorithm = "") {
    // Copying the address into a local lets the lambda capture a plain value instead of this.
    std::uint32_t address = address_;
    return test::run_scenario(
        script,
        [=] {
          reset_session_for_test();
          random_seed(7);
          g_session.mode = kModeUpgrade;
          std::strcpy(g_session.device_label, "peer");
          for (int i = 0; i < queries; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            // The fields are zeroed before every query, so the checks can only pass on values that
            // this query scraped.
            std::memset(&g_session.device_info, 0, sizeof g_session.device_info);
            // Exit codes: 10 when the query returns 0 or less, 11 for a field mismatch, 12 for an
            // unexpected algorithm, and 0 when every query passes.
            int r = query_device(nullptr, address, 23456, address, 80, "/admin/advanced",
                                 g_session.page_buffer, kPageReceiveLimit);
            if (r <= 0) return 10;
            const DeviceInfo& d = g_session.device_info;
            if (std::strcmp(d.product_name, "ZUV-4100") ||
                std::strcmp(d.mac_address, "00:11:22:33:44:55") ||
                std::strcmp(d.software_version, "4.1.2.7") ||
                std::strcmp(d.hardware_version, "2.0") || std::strcmp(d.serial_number, "SN1234"))
              return 11;
            if (!algorithm.empty() && algorithm != g_session.digest.algorithm) return 12;
          }
          return 0;
        },
        60);
  }

  std::uint32_t address_ = 0;
  Peer peer_;
};

// One query with the right password shows dialog 104 once and 105 twice.
TEST_F(Interop, ApacheRightPassword) {
  start_apache();
  if (IsSkipped() || HasFatalFailure()) return;
  auto result = run("104: type 1005 \"secret\"; click 1\n", 1, 0, "MD5");
  EXPECT_EQ(result.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 1u);
  EXPECT_EQ(test::lines_starting(result, "open 105").size(), 2u);
}

TEST_F(Interop, ApacheWrongPasswordBringsTheDialogBack) {
  start_apache();
  if (IsSkipped() || HasFatalFailure()) return;
  // The first password is rejected, so dialog 104 opens again and the second script line supplies
  // "secret". Exit 0 shows the query then passed.
  auto result = run("104: type 1005 \"wrong\"; click 1\n104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 2u);
}

// A nonce lifetime of one second: the later query meets a stale nonce, is
// answered with a new one and retried at once, without the dialog.
TEST_F(Interop, ApacheStaleNonceIsRetriedWithoutAsking) {
  start_apache();
  if (IsSkipped() || HasFatalFailure()) return;
  // The two queries are 2500 ms apart, longer than the 1-second nonce lifetime. Dialog 104 opening
  // once means the retry reused the typed password. Dialog 105 opens four times, twice per query
  // as in ApacheRightPassword.
  auto result = run("104: type 1005 \"secret\"; click 1\n", 2, 2500);
  EXPECT_EQ(result.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 1u);
  EXPECT_EQ(test::lines_starting(result, "open 105").size(), 4u);
}

// Apache undoes the escapes of a quoted string, so the name it reads is the
// one typed. (lighttpd 1.4.69 reads quoted values without undoing escapes:
// such a name cannot log in there, escaped or not.)
TEST_F(Interop, ApacheTakesAUserNameWithAQuoteAndABackslash) {
  start_apache();
  if (IsSkipped() || HasFatalFailure()) return;
  auto result = run(kOddUserLogin, 1, 0, "MD5");
  EXPECT_EQ(result.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 1u);
}

TEST_F(Interop, LighttpdRightAndWrongPassword) {
  start_lighttpd("MD5");
  if (IsSkipped() || HasFatalFailure()) return;
  // Each run resets the session in its own child, so the wrong-password run does not start with
  // the right run's credentials.
  auto right = run("104: type 1005 \"secret\"; click 1\n", 1, 0, "MD5");
  EXPECT_EQ(right.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(right, "open 104").size(), 1u);
  auto wrong = run("104: type 1005 \"wrong\"; click 1\n104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(wrong.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(wrong, "open 104").size(), 2u);
}

// Several algorithms: one header per algorithm, strongest first. The client
// answers the MD5 one.
TEST_F(Interop, LighttpdWithSeveralAlgorithms) {
  start_lighttpd("SHA-256|MD5");
  if (IsSkipped() || HasFatalFailure()) return;
  // Expecting "MD5" shows the client answered the MD5 header, even though lighttpd lists SHA-256
  // first.
  auto result = run("104: type 1005 \"secret\"; click 1\n", 1, 0, "MD5");
  EXPECT_EQ(result.exit_status, 0) << peer_.log();
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 1u);
}

}  // namespace
}  // namespace zuv
