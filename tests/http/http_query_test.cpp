// The device query as whole scripted runs: connecting dialog, immediate retry
// and password dialog, against devices played on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/http/device_query.h"
#include "core/session/session.h"
#include "frontend/script/script.h"
#include "http_test_server.h"
#include "support/scenario.h"
#include "support/thread_denial.h"

namespace zuv {
namespace {

using test::DigestDevice;
using test::Reply;
using test::TestServer;

// The transcript line expected when the password dialog fills control 1007. The doubled
// backslashes make the expected line hold the characters \r\n as text, not as real line breaks.
const char* const kHelpText =
    "text 104 1007 \"This ZUV requires a password in order to be\\r\\nupgraded. If you do not "
    "have administrator's\\r\\nprivileges for this unit, please contact your\\r\\nService "
    "Provider or network administrator,\\r\\nbefore proceeding.\\r\\n\\r\\nYou must provide the "
    "ZUV administrator's\\r\\npassword to upgrade. If you are the administrator\\r\\nand forgot "
    "the password, you may perform a\\r\\nfactory reset by entering * * * *, option "
    "46019#,\\r\\nand value 1 from a telephone connected to the\\r\\nunit to be "
    "upgraded.\\r\\n\\r\\n* * * * * * * * * * *  Warning  * * * * * * * * * * *\\r\\nAll settings "
    "will revert to default values\\r\\nafter factory reset!  You may not be able "
    "to\\r\\nreestablish service after completing this upgrade\\r\\nwithout first reentering "
    "service configuration\\r\\ninformation.\"";

// Each test plays a device on port 80 of its own loopback address while query_device runs in the
// scenario's child. The handler runs on the server's thread and DigestDevice changes its nonce
// counters as it answers, so access to device_ goes through mutex_.
class Query : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp ends the test before its body runs, so no server is started without
    // root.
    if (!test::is_root()) GTEST_SKIP() << "needs root to listen on port 80 of a loopback address";
    // The address depends only on the suite and test name, so a rerun of a test uses the same
    // address.
    address_ = test::address_for_current_test();
  }

  // Configure device_ before calling this, because the server answers from the moment start
  // returns.
  void serve_device() {
    ASSERT_TRUE(server_.start(address_,
                              [this](const std::string& request, int) {
                                std::lock_guard lock(mutex_);
                                return device_.answer(request);
                              }))
        << "cannot listen on port 80 of " << test::dotted(address_);
  }

  // The child: a fresh session in the given mode, `queries` queries for the
  // device page; exit 0 when the last one returned the page with its fields.
  test::ScenarioResult run(const std::string& script, int queries = 1, int mode = kModeUpgrade) {
    // Copied out of the fixture so the child function captures a plain value instead of this.
    std::uint32_t address = address_;
    return test::run_scenario(
        script,
        [address, queries, mode] {
          reset_session_for_test();
          // A fixed seed, so the child's random choices repeat from run to run.
          random_seed(99);
          g_session.mode = mode;
          std::strcpy(g_session.device_label, "dev");
          int result = 0;
          // Only the last query's result decides the exit code. Earlier queries leave the session
          // and the device's nonce in the state the later query meets.
          for (int i = 0; i < queries; ++i)
            result = query_device(nullptr, address, 23456, address, 80, "/admin/advanced",
                                  g_session.page_buffer, kPageReceiveLimit);
          // 10 means no page came back. 11 means an answer came back without the serial number, as
          // when a 401 page is returned as the answer.
          if (result <= 0) return 10;
          return std::strcmp(g_session.device_info.serial_number, "SN1234") == 0 ? 0 : 11;
        },
        60);
  }

  // nc of each request, "-" for one without an Authorization line.
  std::vector<std::string> nonce_counts() {
    std::vector<std::string> out;
    // Entries look like nonce1abcdef/00000001: the nonce the request was signed under and its
    // nonce count, in the order the server received the requests.
    for (const std::string& r : server_.requests())
      out.push_back(test::has_authorization(r)
                        ? test::auth_directive(r, "nonce") + "/" + test::auth_directive(r, "nc")
                        : "-");
    return out;
  }

  std::uint32_t address_ = 0;
  std::mutex mutex_;
  DigestDevice device_;
  TestServer server_;
};

// A device that answers every request with its page. The expected run is one unsigned request, a
// connecting dialog shown and destroyed, and no password dialog (104) at all.
TEST_F(Query, DeviceWithoutPassword) {
  ASSERT_TRUE(server_.start(address_, [](const std::string&, int) {
    return Reply{test::http_200(test::device_page("P", "M", "S", "H", "SN1234"))};
  }));
  auto result = run("");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 105 \"Connecting with ZUV\"", "title 105 \"Connecting with ZUV@dev\"",
               "range 105 1010 0 100", "show 105", "destroy 105", "exit 0"}));
  EXPECT_TRUE(test::has_no_line(result, "open 104"));
  EXPECT_EQ(nonce_counts(), std::vector<std::string>({"-"}));
}

// The unsigned request draws a 401 with nonce1. The connecting dialog is destroyed before the
// password dialog opens. After OK, the signed request uses nonce1 with count 1 under a new
// connecting dialog. The typed password appears in the transcript only as asterisks.
TEST_F(Query, PasswordAskedAtTheFirstChallenge) {
  serve_device();
  auto result = run("104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result,
      {"open 105 *", "destroy 105", "open 104 \"Enter Password Information\"", kHelpText,
       "text 104 1003 \"admin\"", "focus 104 1005", "move 104 *", "user 104 type 1005 \"******\"",
       "user 104 click 1", "end 104 1", "destroy 104", "open 105 *", "destroy 105", "exit 0"}));
  // The dialog keeps the focus it set; no default focus follows.
  EXPECT_TRUE(test::has_no_line(result, "focus 104 1003"));
  EXPECT_TRUE(test::has_no_line(result, "focus 104 1\""));
  EXPECT_EQ(nonce_counts(), std::vector<std::string>({"-", "nonce1abcdef/00000001"}));
}

// The unsigned request draws a 401 with nonce1. The wrong password, signed as nonce1/1, matches
// the nonce but not the response, so the device sends another plain 401. The second answer reuses
// nonce1 with the count raised to 2 and gets the page.
TEST_F(Query, WrongPasswordWithADeviceThatKeepsItsNonce) {
  serve_device();
  auto result =
      run("104: type 1005 \"wrong\"; click 1\n"
          "104: type 1003 \"admin\"; type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  // The dialog comes back preset to admin with an empty password.
  EXPECT_EQ(test::lines_starting(result, "text 104 1003 \"admin\"").size(), 2u);
  EXPECT_TRUE(test::has_no_line(result, "text 104 1005"));
  EXPECT_EQ(nonce_counts(),
            std::vector<std::string>({"-", "nonce1abcdef/00000001", "nonce1abcdef/00000002"}));
}

// Every challenge first raises the nonce number, so the first 401 carries nonce2. The wrong
// password signed as nonce2/1 draws nonce3; the retry as nonce3/1 draws nonce4, then the dialog
// opens again and the correct password is signed as nonce4/1. Each of the four requests gets its
// own connecting dialog.
TEST_F(Query, WrongPasswordWithADeviceThatRenewsItsNonce) {
  device_.nonces = DigestDevice::Nonces::RenewEveryChallenge;
  serve_device();
  auto result =
      run("104: type 1005 \"wrong\"; click 1\n"
          "104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 2u);
  // After the wrong password: the signed attempt, one immediate retry under
  // the new nonce, then the dialog again.
  EXPECT_EQ(nonce_counts(),
            std::vector<std::string>(
                {"-", "nonce2abcdef/00000001", "nonce3abcdef/00000001", "nonce4abcdef/00000001"}));
  EXPECT_EQ(test::lines_starting(result, "open 105").size(), 4u);
}

// The first good answer (nonce1/1) gets the page and moves the device on to nonce2. The second
// query reuses nonce1 with count 2. Its signature is right under an old nonce, so the 401 says
// stale=true with nonce2, and the query signs nonce2/1 without opening the dialog again.
TEST_F(Query, StaleNonceLaterInTheRunIsRetriedWithoutAsking) {
  device_.stale_after_good = 1;
  serve_device();
  auto result = run("104: type 1005 \"secret\"; click 1\n", 2);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 1u);
  EXPECT_EQ(nonce_counts(),
            std::vector<std::string>(
                {"-", "nonce1abcdef/00000001", "nonce1abcdef/00000002", "nonce2abcdef/00000001"}));
}

// OK with an empty password sends the request again unsigned. That draws another 401 and a second
// dialog, and only the password typed there is signed.
TEST_F(Query, OkWithAnEmptyPasswordSendsNoAuthorization) {
  serve_device();
  auto result = run("104: click 1\n104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(test::lines_starting(result, "open 104").size(), 2u);
  EXPECT_EQ(nonce_counts(), std::vector<std::string>({"-", "-", "nonce1abcdef/00000001"}));
}

// 200 characters are typed into each field, and the device accepts only its 126-character
// credentials. An answered second request (exit 0) whose username has 126 characters therefore
// shows that both fields were cut at 126.
TEST_F(Query, CredentialsAreCutAt126Characters) {
  device_.user = std::string(126, 'u');
  device_.password = std::string(126, 'p');
  serve_device();
  auto result = run("104: type 1003 \"" + std::string(200, 'u') + "\"; type 1005 \"" +
                    std::string(200, 'p') + "\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(test::auth_directive(server_.requests()[1], "username"), std::string(126, 'u'));
}

// Whole queries against devices whose challenges are odd or hostile. Every
// request keeps its three lines (GET, Host, Authorization); a challenge that
// cannot be answered safely is not taken, and the 401 page comes back as the
// answer, as for any challenge not taken.
struct ChallengeRun {
  const char* name;
  // Adjusts the case's fresh device before its server starts.
  std::function<void(DigestDevice&)> set_up;
  std::string script;
  int exit_status;  // 0: the page with its fields; 11: an answer without them
  // The number of requests the server records, including the first, unsigned one.
  std::size_t requests;
  // How many times the password dialog (104) opens.
  std::size_t password_dialogs;
};

::testing::AssertionResult only_our_lines(const std::string& request) {
  // Splits on CRLF and accepts only empty lines and lines starting with GET, Host or
  // Authorization: Digest. A line break copied from a realm into the Authorization value would
  // show up here as a line of its own, such as X-Evil: 1.
  std::size_t at = 0;
  while (at < request.size()) {
    std::size_t end = request.find("\r\n", at);
    if (end == std::string::npos) end = request.size();
    std::string line = request.substr(at, end - at);
    // After the last line, at becomes size + 2, which ends the loop.
    at = end + 2;
    if (line.empty() || line.rfind("GET ", 0) == 0 || line.rfind("Host: ", 0) == 0 ||
        line.rfind("Authorization: Digest ", 0) == 0)
      continue;
    return ::testing::AssertionFailure() << "request line " << line << " in\n" << request;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(Query, OddAndHostileChallenges) {
  const std::string password = "104: type 1005 \"secret\"; click 1\n";
  // A realm with a line break or an escaped quote gives a challenge the query does not take. The
  // 401 page comes back as the answer (exit 11) after one request and no dialog. When a Basic
  // challenge comes first, the query still answers the Digest one. The user-name case passes only
  // if the quote and backslash are escaped in the quoted value, because auth_directive undoes
  // escapes before the device compares the name.
  const ChallengeRun cases[] = {
      {"realm with a folded line break", [](DigestDevice& d) { d.realm = "a\r\n X-Evil: 1"; },
       password, 11, 1, 0},
      {"realm broken over two header lines", [](DigestDevice& d) { d.realm = "a\r\nX-Evil: 1"; },
       password, 11, 1, 0},
      {"realm with an escaped quote", [](DigestDevice& d) { d.realm = "a\\\", X-Evil=\\\"1"; },
       password, 11, 1, 0},
      {"Basic challenge before the Digest one",
       [](DigestDevice& d) { d.headers_before = "WWW-Authenticate: Basic realm=\"basic\"\r\n"; },
       password, 0, 2, 1},
      {"MD5 challenge, then a SHA-256 one",
       [](DigestDevice& d) {
         // The device checks only MD5, so getting the page after two requests shows the query
         // signed against the MD5 challenge, not this SHA-256 one.
         d.headers_after =
             "WWW-Authenticate: Digest realm=\"ZUV admin\", nonce=\"sha\", "
             "algorithm=\"SHA-256\", qop=\"auth\"\r\n";
       },
       password, 0, 2, 1},
      {"user name typed with a quote and a backslash",
       [](DigestDevice& d) { d.user = "ad\"m\\in"; },
       "104: type 1003 \"ad\\\"m\\\\in\"; type 1005 \"secret\"; click 1\n", 0, 2, 1},
  };
  for (const ChallengeRun& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server and device per case, so every case starts at nonce1 with no recorded
    // requests.
    TestServer server;
    DigestDevice device;
    c.set_up(device);
    ASSERT_TRUE(
        server.start(address_, [&](const std::string& r, int) { return device.answer(r); }));
    auto result = run(c.script);
    // Stopped before the checks, so the request list is final and port 80 of the address is free
    // for the next case's server.
    server.stop();
    EXPECT_EQ(result.exit_status, c.exit_status) << ::testing::PrintToString(result.lines);
    EXPECT_EQ(test::lines_starting(result, "open 104").size(), c.password_dialogs);
    auto requests = server.requests();
    EXPECT_EQ(requests.size(), c.requests);
    for (const std::string& r : requests) EXPECT_TRUE(only_our_lines(r));
  }
}

// Clicking 2, closing and pressing Escape all end the dialog with 0. The run then ends after the
// error box with exit 0. The child function could not return 0 itself, since it returns 10 without
// a page. Only the unsigned request reaches the device.
TEST_F(Query, CancelInThePasswordDialog) {
  for (const char* action : {"click 2", "close", "escape"}) {
    SCOPED_TRACE(action);
    TestServer server;
    DigestDevice device;
    ASSERT_TRUE(
        server.start(address_, [&](const std::string& r, int) { return device.answer(r); }));
    auto result = run(std::string("104: type 1005 \"secret\"; ") + action + "\n");
    server.stop();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(test::has_lines_in_order(
        result, {"end 104 0",
                 "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: "
                 "User Abort\"",
                 "exit 0"}));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// The device accepts the connection but never answers, so the connecting dialog stays up until the
// script cancels it. The message shown after cancelling depends on the session mode.
TEST_F(Query, CancelInTheConnectingDialog) {
  ASSERT_TRUE(server_.start(address_, [](const std::string&, int) {
    Reply r;
    r.hold_open = true;  // a device that never answers
    return r;
  }));
  struct Case {
    int mode;
    const char* message;
  } cases[] = {{kModeUpgrade, "Upgrade Failed: User Abort"},
               {kModeRecovery, "Recovery Failed: Cannot find the specified device!"}};
  for (const Case& c : cases) {
    auto result = run("105: wait 30; click 2\n", 1, c.mode);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(test::has_lines_in_order(
        result,
        {"open 105 *", "user 105 click 2", "destroy 105",
         std::string("box task-modal - \"ZUV Firwmare Upgrade Error\" \"") + c.message + "\"",
         "exit 0"}));
  }
}

// The bar continues from where it was across attempts: positions come out
// 0, 1, 2, ... over both connecting dialogs.
TEST_F(Query, OneProgressSequenceAcrossAttempts) {
  ASSERT_TRUE(server_.start(address_, [this](const std::string& request, int) {
    std::lock_guard lock(mutex_);
    Reply r = device_.answer(request);
    r.delay_ms = 60;  // long enough for a few steps in every attempt
    return r;
  }));
  auto result = run("104: type 1005 \"secret\"; click 1\n");
  EXPECT_EQ(result.exit_status, 0);
  int expected = 0;
  int dialogs = 0;
  int steps_in_dialog = 0;
  for (const std::string& line : result.lines) {
    if (line.rfind("open 105", 0) == 0) {
      ++dialogs;
      steps_in_dialog = 0;
    }
    if (line.rfind("position 105 1010 ", 0) != 0) continue;
    EXPECT_EQ(line, "position 105 1010 " + std::to_string(expected));
    // The bar's range is 0..100, as the range line in DeviceWithoutPassword shows, so after 100
    // the next expected position is 0.
    expected = expected == 100 ? 0 : expected + 1;
    ++steps_in_dialog;
  }
  // steps_in_dialog ends as the count for the second dialog alone. Example: positions 0..2 in the
  // first dialog and 3..6 in the second leave expected at 7 and steps at 4. A bar restarted at 0
  // would leave both at 4.
  EXPECT_EQ(dialogs, 2);
  EXPECT_GT(steps_in_dialog, 0);
  EXPECT_GT(expected, steps_in_dialog);  // the second dialog did not start at 0
}

// No server is started, so connecting to port 80 of the test's address fails and the worker's
// failure ends the run through the error box.
TEST_F(Query, FatalConnectFailureFromTheWorker) {
  auto result = run("");  // nothing listens
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 105 *",
               "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: "
               "Can't connect to ZUV\"",
               "exit 0"}));
}

// No worker thread can be had: the query ends the run with its own failure
// instead of running the exchange on the dialog's thread, where the dialog
// would go unpumped and its Cancel dead while the device keeps it waiting.
TEST_F(Query, WorkerThatCannotStartEndsTheRunSayingSo) {
  ASSERT_TRUE(server_.start(address_, [](const std::string&, int) {
    Reply r;
    r.hold_open = true;  // a device that never answers
    return r;
  }));
  // The exit code the child uses when it cannot make thread creation fail; the test then skips
  // instead of failing.
  constexpr int kCannotDeny = 77;
  std::uint32_t address = address_;
  auto result = test::run_scenario(
      "105: click 2\n",
      [address]() -> int {
        reset_session_for_test();
        g_session.mode = kModeUpgrade;
        // Denial is set up after the session reset and before the query, so the query's worker is
        // the thread that cannot start.
        if (!test::deny_new_threads()) return kCannotDeny;
        query_device(nullptr, address, 23456, address, 80, "/admin/advanced", g_session.page_buffer,
                     kPageReceiveLimit);
        // Reached only if query_device returns. The run is expected to end in the error box with
        // exit 0 before this point.
        return 3;
      },
      60);
  if (result.exit_status == kCannotDeny) GTEST_SKIP() << "cannot make thread creation fail here";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"open 105 *",
               "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: "
               "Can't create HTTP worker thread\"",
               "exit 0"}));
  // No request at all shows the exchange did not run on the dialog's thread once the worker
  // failed.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace zuv
