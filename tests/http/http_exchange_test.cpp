// One exchange against a small server on loopback that plays odd devices.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/http/digest.h"
#include "core/http/http_exchange.h"
#include "core/session/session.h"
#include "http_test_server.h"
#include "support/scenario.h"

namespace zuv {
namespace {

using test::Reply;
using test::TestServer;

// Each test gets a fresh session, a fixed random seed and the loopback address chosen for that
// test. The server binds port 80 there, which is why the fixture needs root and skips without it.
class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::is_root()) GTEST_SKIP() << "needs root to listen on port 80 of a loopback address";
    reset_session_for_test();
    // A fixed seed makes every random value drawn during the exchange repeat on each run.
    random_seed(5);
    address_ = test::address_for_current_test();
  }

  void serve(TestServer::Handler handler) {
    ASSERT_TRUE(server_.start(address_, std::move(handler)))
        << "cannot listen on " << test::dotted(address_) << ":80: " << std::strerror(errno);
  }
  // Every request gets the same bytes, whatever it asked for.
  void serve_bytes(const std::string& bytes) {
    serve([bytes](const std::string&, int) { return Reply{bytes}; });
  }

  // Fetches the path from port 80 of the test address, binding the local end from port kBase
  // upward. The page goes into the session buffer, capped at kPageReceiveLimit bytes. The tests
  // read the result as the number of bytes received.
  int exchange(const char* path = "/admin/advanced") {
    return http_get_device_page(address_, kBase, address_, 80, path, g_session.page_buffer,
                                kPageReceiveLimit);
  }

  // Marks all five fields with "old ..." values, so a check can tell the fields a scrape overwrote
  // from the fields it left alone.
  void preset_fields() {
    DeviceInfo& d = g_session.device_info;
    std::strcpy(d.product_name, "old product");
    std::strcpy(d.mac_address, "old mac");
    std::strcpy(d.software_version, "old sw");
    std::strcpy(d.hardware_version, "old hw");
    std::strcpy(d.serial_number, "old serial");
  }

  // The first local port tried. RequestWithoutPassword sees it as the peer port, and the busy-port
  // tests push the client past it.
  static constexpr std::uint16_t kBase = 23456;
  std::uint32_t address_ = 0;
  TestServer server_;
};

// With no credentials and no parsed challenge, the request is the bare GET with only a Host
// header. The nonce count stays 0 because nothing was signed.
TEST_F(Exchange, RequestWithoutPassword) {
  serve_bytes(test::http_200("x"));
  exchange();
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /admin/advanced HTTP/1.1\r\nHost: 192.168.1.1\r\n\r\n");
  EXPECT_EQ(g_session.digest.nonce_count, 0u);
  EXPECT_EQ(server_.last_peer_port(), kBase);
}

struct AnswerCase {
  const char* name;
  std::string answer;
  // -2 is resolved per case to c.answer.size(), because the expected count depends on the length
  // of the answer built here.
  int result;                       // -1, or -2 for "the byte count of the answer"
  std::vector<std::string> fields;  // expected DeviceInfo after it
};

// Only a usable Digest challenge (realm and nonce) gives -1 and leaves every field untouched. Any
// other answer, including HTTP/1.0 and a bare version, is scraped as a page and returns its byte
// count.
TEST_F(Exchange, OddDevices) {
  const std::vector<std::string> old = {"old product", "old mac", "old sw", "old hw", "old serial"};
  const std::string page =
      test::device_page("ZUV-4100", "00:11:22:33:44:55", "4.1.2.7", "2.0", "SN1234");
  const std::vector<std::string> fresh = {"ZUV-4100", "00:11:22:33:44:55", "4.1.2.7", "2.0",
                                          "SN1234"};
  const std::string long_value(200, 'L');
  const AnswerCase cases[] = {
      {"200 with all labels", test::http_200(page), -2, fresh},
      {"401 with a challenge",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", "
       "qop=\"auth\"\r\n\r\n" +
           page,
       -1, old},
      {"401 without a nonce: the page is scraped",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n" + page, -2,
       fresh},
      {"401 with a Basic challenge: the page is scraped",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\", nonce=\"bn\"\r\n\r\n" +
           page,
       -2, fresh},
      {"401 without a challenge header", "HTTP/1.1 401 Unauthorized\r\n\r\n" + page, -2, fresh},
      {"HTTP/1.0 status line", "HTTP/1.0 200 OK\r\n\r\n" + page, -2, fresh},
      {"missing label keeps the old value",
       test::http_200("<td>Product Name:</td><td>P2</td><td>Serial Number:</td><td>S2</td>"),
       -2,
       {"P2", "old mac", "old sw", "old hw", "S2"}},
      {"200-character value",
       test::http_200("<td>MAC Address:</td><td>" + long_value + "</td>"),
       -2,
       {"old product", std::string(127, 'L'), "old sw", "old hw", "old serial"}},
      {"only the version", "HTTP/1.1", -2, old},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, stopped right after its exchange, so the next case can listen
    // again on the same address and port 80.
    TestServer server;
    ASSERT_TRUE(server.start(address_, [&](const std::string&, int) { return Reply{c.answer}; }));
    preset_fields();
    // Clearing the digest state keeps a nonce taken in one case from signing the next request or
    // appearing in its checks.
    std::memset(&g_session.digest, 0, sizeof g_session.digest);
    int result = exchange();
    server.stop();
    // For example, "only the version" sends the 8 bytes "HTTP/1.1", so 8 is expected and no field
    // changes.
    EXPECT_EQ(result, c.result == -2 ? static_cast<int>(c.answer.size()) : c.result);
    const DeviceInfo& d = g_session.device_info;
    EXPECT_EQ(std::vector<std::string>({d.product_name, d.mac_address, d.software_version,
                                        d.hardware_version, d.serial_number}),
              c.fields);
    // Only the -1 case parsed nonce "n1". The realm-only Digest case kept realm "r" but no nonce.
    // Basic and header-less answers leave both empty.
    if (c.result == -1) {
      EXPECT_STREQ(g_session.digest.nonce, "n1");
    } else if (c.answer.find("Digest realm") != std::string::npos) {
      EXPECT_STREQ(g_session.digest.realm, "r");  // taken before the missing nonce
      EXPECT_STREQ(g_session.digest.nonce, "");
    } else {
      EXPECT_STREQ(g_session.digest.realm, "");  // another scheme leaves it alone
      EXPECT_STREQ(g_session.digest.nonce, "");
    }
  }
}

// A peer that closes without sending anything gives 0 and an empty buffer. The fields and the
// stored nonce come through unchanged.
TEST_F(Exchange, ClosedWithoutAByte) {
  serve_bytes("");
  preset_fields();
  std::strcpy(g_session.digest.nonce, "kept");
  EXPECT_EQ(exchange(), 0);
  EXPECT_STREQ(g_session.page_buffer, "");
  EXPECT_STREQ(g_session.device_info.product_name, "old product");
  EXPECT_STREQ(g_session.digest.nonce, "kept");
}

// Only the first kPageReceiveLimit bytes are kept, and the buffer is terminated right after them,
// so it needs one byte more than the limit. The product label sits inside the kept part, so "P" is
// still scraped.
TEST_F(Exchange, AnswerLongerThanTheLimitIsCut) {
  std::string big = test::http_200(test::device_page("P", "M", "S", "H", "N"));
  big += std::string(200000, 'z');
  serve_bytes(big);
  EXPECT_EQ(exchange(), kPageReceiveLimit);
  EXPECT_EQ(g_session.page_buffer[kPageReceiveLimit], '\0');
  EXPECT_EQ(std::memcmp(g_session.page_buffer, big.data(), kPageReceiveLimit), 0);
  EXPECT_STREQ(g_session.device_info.product_name, "P");
}

// One parsed challenge signs three exchanges in turn. The session counter ends at 3, and each
// request carries its own count.
TEST_F(Exchange, NonceCountRisesByOnePerSignedExchange) {
  serve([](const std::string&, int) { return Reply{test::http_200("ok")}; });
  DigestState& d = g_session.digest;
  std::strcpy(d.user, "admin");
  std::strcpy(d.password, "secret");
  ASSERT_EQ(
      digest_parse_challenge("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"", &d),
      0);
  for (int i = 0; i < 3; ++i) exchange();
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // nc is eight digits, so the first request sends "00000001" and the third "00000003".
    EXPECT_EQ(test::auth_directive(requests[i], "nc"), "0000000" + std::to_string(i + 1));
    EXPECT_EQ(test::auth_directive(requests[i], "uri"), "/admin/advanced");
    // rfind from position 0 can only match at the start, so this checks a prefix: the GET and Host
    // lines come before Authorization.
    EXPECT_EQ(requests[i].rfind("GET /admin/advanced HTTP/1.1\r\nHost: 192.168.1.1\r\n"
                                "Authorization: Digest ",
                                0),
              0u);
    EXPECT_EQ(requests[i].substr(requests[i].size() - 4), "\r\n\r\n");
  }
  EXPECT_EQ(d.nonce_count, 3u);
}

// Binds sockets to ports first .. last of the address, as other programs would.
std::vector<int> occupy_ports(std::uint32_t address, int first, int last) {
  // Ports that fail to bind are skipped without notice, so callers compare the count to know every
  // port was taken.
  std::vector<int> fds;
  for (int port = first; port <= last; ++port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address);
    // The sockets are bound but never listen. Each one holds its port on this address without
    // accepting anything.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) fds.push_back(fd);
  }
  return fds;
}

// Ports 23456 to 23555 (100 ports) are taken, so the client steps past them and connects from
// 23556, the 101st port tried.
TEST_F(Exchange, BusyPortsUpToTheHundredthAreStepped) {
  serve_bytes(test::http_200("ok"));
  std::vector<int> busy = occupy_ports(address_, 23456, 23555);
  ASSERT_EQ(busy.size(), 100u);
  EXPECT_EQ(exchange(), static_cast<int>(test::http_200("ok").size()));
  EXPECT_EQ(server_.last_peer_port(), 23556);
  for (int fd : busy) ::close(fd);
}

// All 101 ports from 23456 to 23556 are taken, so the run ends before any request reaches the
// server. The exit status is 0, not the lambda's 3, which shows the call itself ended the run
// after the bind-error box.
TEST_F(Exchange, AllHundredAndOnePortsBusyEndsTheRun) {
  serve_bytes(test::http_200("ok"));
  std::vector<int> busy = occupy_ports(address_, 23456, 23556);
  ASSERT_EQ(busy.size(), 101u);
  std::uint32_t address = address_;
  auto result = test::run_scenario("", [address] {
    http_get_device_page(address, 23456, address, 80, "/admin/advanced", g_session.page_buffer,
                         kPageReceiveLimit);
    return 3;
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Can't bind HTTP "
               "socket\"",
               "exit 0"}));
  EXPECT_TRUE(server_.requests().empty());
  for (int fd : busy) ::close(fd);
}

TEST_F(Exchange, RefusedConnectionEndsTheRun) {
  // Nothing listens on port 80 here, so the connection is refused and the run ends with the
  // connect-error box and exit 0.
  std::uint32_t address = address_;  // nothing listens there
  auto result = test::run_scenario("", [address] {
    http_get_device_page(address, 23456, address, 80, "/admin/advanced", g_session.page_buffer,
                         kPageReceiveLimit);
    return 3;
  });
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(test::has_lines_in_order(
      result, {"box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Can't connect "
               "to ZUV\"",
               "exit 0"}));
}

}  // namespace
}  // namespace zuv
