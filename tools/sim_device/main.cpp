// zuv-sim-device: see sim_device.h and --help. One thread, one poll loop:
// HTTP listeners and connections, the recovery socket, the TFTP client
// process, and the restart timer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim_device.h"

namespace zuvsim {

namespace {

// Set by the SIGTERM and SIGINT handler. run checks it once per loop pass and then shuts down.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

constexpr std::uint32_t kRecoveryGroup = 0xea04080a;  // 234.4.8.10
constexpr std::uint16_t kRecoveryDevicePort = 4810;
constexpr std::uint16_t kRecoveryPcPort = 4811;
// A recovery datagram of any other length is logged and ignored.
constexpr std::size_t kPacketSize = 160;
// A connection that collects this many bytes without a blank line ending its headers is closed
// unanswered.
constexpr std::size_t kRequestLimit = 16384;
// The deadline is set once, at accept, and reads do not extend it. Each connection therefore has
// 10 s from accept to finish.
constexpr int kConnectionIdleMs = 10000;
// A TFTP client still running after 300 s is killed, and the fetch counts as failed.
constexpr int kFetchLimitMs = 300000;

// address and port are taken in host order and stored in network order.
sockaddr_in socket_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

std::string html_page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head><body>\n" + body + "</body></html>\n";
}

// Each line of extra_headers must end in CRLF. Connection: close matches the
// one-request-per-connection handling in read_connection.
std::string http_answer(const char* status, const std::string& body,
                        const std::string& extra_headers = "") {
  return std::string("HTTP/1.1 ") + status + "\r\n" + extra_headers +
         "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The value of a header ("" when absent), the name compared without case.
std::string header_value(const std::string& request, const char* name) {
  std::size_t n = std::strlen(name);
  // The scan starts at the end of the request line, so only header lines are checked. Each line
  // must have the name immediately followed by a colon.
  for (std::size_t at = request.find("\r\n"); at != std::string::npos;
       at = request.find("\r\n", at + 2)) {
    std::size_t line = at + 2;
    if (request.size() < line + n + 1 || request[line + n] != ':') continue;
    if (::strncasecmp(request.c_str() + line, name, n) != 0) continue;
    std::size_t start = line + n + 1;
    while (start < request.size() && (request[start] == ' ' || request[start] == '\t')) ++start;
    std::size_t end = request.find("\r\n", start);
    // Leading blanks are skipped but trailing ones are kept. If the last header has no CRLF, end
    // is npos and the rest of the request is returned.
    return request.substr(start, end - start);
  }
  return "";
}

// host and port are in host order.
struct FetchOrder {
  std::uint32_t host = 0;
  std::uint16_t port = 0;
  std::string name;  // as the TFTP read request names it
};

// "tftp://A.B.C.D[:PORT]/NAME..." from an upgrade request's query. The name
// is the path after host and port, its leading slash included.
bool parse_fetch_url(std::string_view url, FetchOrder* out) {
  constexpr std::string_view kScheme = "tftp://";
  if (url.substr(0, kScheme.size()) != kScheme) return false;
  url.remove_prefix(kScheme.size());
  std::size_t slash = url.find('/');
  if (slash == std::string_view::npos || slash + 1 >= url.size()) return false;
  std::string_view authority = url.substr(0, slash);
  std::size_t colon = authority.find(':');
  if (!parse_dotted(authority.substr(0, colon), &out->host)) return false;
  out->port = 69;
  if (colon != std::string_view::npos) {
    std::string digits(authority.substr(colon + 1));
    char* end = nullptr;
    long p = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || p < 1 || p > 65535) return false;
    out->port = static_cast<std::uint16_t>(p);
  }
  out->name = std::string(url.substr(slash));
  // A name of 128 characters or more is refused.
  return out->name.size() < 128;
}

// A file that cannot be opened reads as empty. finish_fetch treats an empty image as a failed
// fetch.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

struct Connection {
  // fd becomes -1 once the connection is answered or dropped. run then erases the entry after its
  // dispatch pass.
  int fd = -1;
  std::uint32_t local = 0;
  std::uint32_t peer = 0;
  std::string request;
  std::int64_t deadline = 0;
};

class Device {
 public:
  explicit Device(const Options& o) : o_(o), guard_(o), version_(o.version) {}
  int run();

 private:
  // Normal or Recovery turns into Restarting after a stored or rejected image (finish_fetch).
  // Restarting becomes Normal at back_at_ in run, even when the device started in Recovery.
  enum class State { Normal, Recovery, Restarting };

  bool enter_normal();
  bool open_http();
  void close_http();
  void accept_on(int listen_fd, std::uint32_t local);
  void read_connection(Connection& c);
  std::string answer(const std::string& request, std::string_view target, bool* fetch,
                     FetchOrder* order);

  bool open_recovery();
  void close_recovery();
  void read_recovery();
  void send_reply(std::uint32_t to);

  void start_fetch(const FetchOrder& order);
  void watch_fetch();
  void finish_fetch(int status);
  void stop_fetch();

  // A reference: the Options passed in must outlive the Device, as main's local options do.
  const Options& o_;
  DigestGuard guard_;
  State state_ = State::Normal;
  std::string version_;
  // Once set, after_restart and no_return change how HTTP requests are answered.
  bool upgraded_ = false;  // restarted after a fetch
  std::int64_t back_at_ = 0;
  // This is the version served after the restart: the new image's version, or the old one when the
  // image is rejected.
  std::string next_version_;

  std::vector<std::pair<int, std::uint32_t>> listeners_;  // fd, local address
  std::vector<Connection> connections_;

  int recovery_fd_ = -1;
  // Discovery packets that name our serial number are counted. A reply goes out only from the
  // answer_attempt-th of them on.
  int discovery_requests_ = 0;  // naming our serial number

  // Greater than 0 exactly while a TFTP client child is running. read_connection and read_recovery
  // use it to refuse a second fetch.
  pid_t fetch_pid_ = -1;
  int fetch_err_fd_ = -1;
  std::string fetch_errors_;
  std::int64_t fetch_deadline_ = 0;
  std::string part_path_;
  std::string store_path_;
  bool store_is_temporary_ = false;
};

bool Device::open_http() {
  // With refuse set, nothing listens, so connections to the device are refused, yet startup still
  // succeeds.
  if (o_.refuse) return true;
  std::vector<std::uint32_t> addresses = {o_.address};
  // The device also listens on fetch_from when that is a second, different address.
  if (o_.fetch_from != 0 && o_.fetch_from != o_.address) addresses.push_back(o_.fetch_from);
  for (std::uint32_t a : addresses) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    sockaddr_in sa = socket_address(a, static_cast<std::uint16_t>(o_.http_port));
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
      log_line("error: cannot listen on %s:%d: %s", dotted(a).c_str(), o_.http_port,
               std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return false;
    }
    // Listeners opened before a failure stay in listeners_ and are closed by close_http.
    listeners_.emplace_back(fd, a);
  }
  return true;
}

void Device::close_http() {
  for (auto& l : listeners_) ::close(l.first);
  listeners_.clear();
  for (Connection& c : connections_) ::close(c.fd);
  connections_.clear();
}

void Device::accept_on(int listen_fd, std::uint32_t local) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd =
      ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  Connection c;
  c.fd = fd;
  c.local = local;
  c.peer = ntohl(peer.sin_addr.s_addr);
  c.deadline = now_ms() + kConnectionIdleMs;
  connections_.push_back(c);
}

void Device::read_connection(Connection& c) {
  char buf[4096];
  // recv is called once per poll wake. A return of 0 means the peer closed, and a negative return
  // with any errno other than EAGAIN or EINTR is an error.
  ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) c.request.append(buf, static_cast<std::size_t>(n));
  bool complete = c.request.find("\r\n\r\n") != std::string::npos;
  // Keep waiting only while the request is incomplete, data is still arriving and it is under
  // kRequestLimit. A close, error or overflow before the blank line drops the connection
  // unanswered.
  if (!complete && n > 0 && c.request.size() < kRequestLimit) return;
  // A whole request, or the peer gave up, or the request is too long.
  int fd = c.fd;
  // Only the entry is marked here. run erases it after the poll pass, so indexes into connections_
  // stay valid during the pass.
  c.fd = -1;
  if (!complete) {
    ::close(fd);
    return;
  }
  std::string line = c.request.substr(0, c.request.find("\r\n"));
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.rfind(' ');
  // The target is the text between the first and last space: "GET /admin/advanced HTTP/1.1" gives
  // "/admin/advanced". A line with one space or none gives "".
  std::string target =
      sp1 != std::string::npos && sp2 > sp1 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
  log_line("connection from %s to %s", dotted(c.peer).c_str(), dotted(c.local).c_str());
  log_line("request \"%s\"", target.c_str());
  // A silent device, or one that came back with no_return set, reads the request and closes
  // without a reply.
  bool answered = !(o_.silent || (upgraded_ && o_.no_return));
  bool fetch = false;
  FetchOrder order;
  if (answered) {
    std::string reply;
    if (line.compare(0, 4, "GET ") != 0)
      reply = http_answer("405 Method Not Allowed", "");
    else
      reply = answer(c.request, target, &fetch, &order);
    // The answer is small; a fresh socket takes it whole.
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  // The fetch starts only after the reply is sent and the socket closed, so the client sees 200
  // before the TFTP client runs.
  if (fetch) {
    if (o_.never_fetch)
      log_line("not fetching");
    else if (fetch_pid_ > 0)
      log_line("busy: a fetch is running");
    else
      start_fetch(order);
  }
}

std::string Device::answer(const std::string& request, std::string_view target, bool* fetch,
                           FetchOrder* order) {
  constexpr std::string_view kUpgrade = "/admin/upgrade?";
  // The match is exact, so "/admin/advanced" with a query answers 404.
  bool page = target == "/admin/advanced";
  bool upgrade = target.substr(0, kUpgrade.size()) == kUpgrade;
  if (!page && !upgrade)
    return http_answer("404 Not Found", html_page("Not Found", "Not found.\n"));

  // The page and the upgrade request are both guarded. A missing Authorization header reaches
  // judge as "", which yields a challenge.
  if (guard_.enabled()) {
    auto verdict = guard_.judge(target, header_value(request, "Authorization"));
    if (verdict == DigestGuard::Verdict::BadRequest) {
      log_line("authorization refused: bad request");
      return http_answer("400 Bad Request", html_page("Bad Request", "Bad request.\n"));
    }
    if (verdict != DigestGuard::Verdict::Granted) {
      bool stale = verdict == DigestGuard::Verdict::StaleChallenge;
      log_line("challenge%s", stale ? " stale" : "");
      return http_answer("401 Unauthorized", html_page("Unauthorized", "Unauthorized.\n"),
                         "WWW-Authenticate: " + guard_.challenge(verdict) + "\r\n");
    }
    log_line("authorized");
  }

  if (upgrade) {
    // Everything after "/admin/upgrade?" is taken as the fetch URL.
    if (!parse_fetch_url(target.substr(kUpgrade.size()), order))
      return http_answer("400 Bad Request", html_page("Bad Request", "Bad upgrade request.\n"));
    *fetch = true;
    return http_answer("200 OK", html_page("Upgrade", "Firmware upgrade started.\n"));
  }
  // The after_restart variants apply only once the device has come back from an upgrade.
  if (upgraded_ && o_.after_restart == "404")
    return http_answer("404 Not Found", html_page("Not Found", "Not found.\n"));
  if (upgraded_ && o_.after_restart == "500")
    return http_answer("500 Internal Server Error",
                       html_page("Internal Server Error", "Internal server error.\n"));
  // This row text begins by closing the MAC row. Clearing it drops the Software Version row while
  // the table stays well formed.
  std::string software_row = "</td></tr>\n<tr><td>Software Version:</td><td>" + version_;
  if (upgraded_ && o_.after_restart == "no-version") software_row.clear();
  std::string table = "<table>\n<tr><td>Product Name:</td><td>" + o_.product +
                      "</td></tr>\n<tr><td>MAC Address:</td><td>" + mac_text(o_.mac) +
                      software_row + "</td></tr>\n<tr><td>Hardware Version:</td><td>" +
                      o_.hardware + "</td></tr>\n<tr><td>Serial Number:</td><td>" + o_.serial +
                      "</td></tr>\n</table>\n";
  return http_answer("200 OK", html_page("ZUV Advanced Settings", table));
}

bool Device::open_recovery() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  // Bound to the wildcard address: group datagrams reach only such sockets.
  sockaddr_in sa = socket_address(INADDR_ANY, kRecoveryDevicePort);
  ip_mreq mreq{};
  mreq.imr_multiaddr.s_addr = htonl(kRecoveryGroup);
  mreq.imr_interface.s_addr = htonl(o_.address);
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
    log_line("error: cannot join 234.4.8.10 on %s: %s", dotted(o_.address).c_str(),
             std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  recovery_fd_ = fd;
  return true;
}

void Device::close_recovery() {
  if (recovery_fd_ >= 0) ::close(recovery_fd_);
  recovery_fd_ = -1;
}

// The serial number field of a packet up to its first zero byte.
std::string packet_text(const std::uint8_t* bytes, std::size_t size) {
  std::size_t n = 0;
  while (n < size && bytes[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Layout: "ZUVR" at 0, serial at 8, product at 28, the MAC's 6 bytes at 48, version at 54,
// hardware at 74, and report_address big-endian at 94 to 97. Each text is cut to 20 bytes and ends
// in a zero only when shorter.
void Device::send_reply(std::uint32_t to) {
  std::vector<std::uint8_t> r(
      static_cast<std::size_t>(o_.reply_size) > 100 ? static_cast<std::size_t>(o_.reply_size) : 100,
      0);
  std::memcpy(r.data(), "ZUVR", 4);
  auto put = [&r](std::size_t offset, const std::string& text) {
    std::memcpy(r.data() + offset, text.data(), text.size() < 20 ? text.size() : 20);
  };
  put(8, o_.reply_serial);
  put(28, o_.product);
  std::memcpy(r.data() + 48, o_.mac, 6);
  put(54, version_);
  put(74, o_.hardware);
  for (int i = 0; i < 4; ++i)
    r[94 + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(o_.report_address >> (24 - 8 * i));
  // The reply is built in at least 100 bytes and then cut or zero-padded to reply_size. A
  // reply_size of 60, for example, sends only the first 60 bytes.
  r.resize(static_cast<std::size_t>(o_.reply_size));
  sockaddr_in sa = socket_address(to, kRecoveryPcPort);
  ::sendto(recovery_fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  log_line("reply %zu bytes to %s", r.size(), dotted(to).c_str());
}

void Device::read_recovery() {
  std::uint8_t p[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(recovery_fd_, p, sizeof p, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return;
  std::uint32_t sender = ntohl(from.sin_addr.s_addr);
  // A packet counts only at exactly 160 bytes with "RECM" at bytes 4 to 7. Byte 0 then selects the
  // kind: 0 is discovery, 2 is a command, and anything else is ignored.
  if (static_cast<std::size_t>(n) != kPacketSize || std::memcmp(p + 4, "RECM", 4) != 0) {
    log_line("ignored datagram of %zd bytes from %s", n, dotted(sender).c_str());
    return;
  }
  if (p[0] == 0) {
    // The serial number is read from the 20 bytes at offset 8, stopping at the first zero byte.
    std::string serial = packet_text(p + 8, 20);
    log_line("serial \"%s\"", serial.c_str());
    if (serial != o_.serial) return;
    ++discovery_requests_;
    // A silent device still counts the requests but never replies.
    if (!o_.silent && discovery_requests_ >= o_.answer_attempt) send_reply(sender);
    return;
  }
  if (p[0] == 2) {
    // Bytes 16..17 carry the port over the serial number's 9th and 10th
    // characters, so those two are not compared.
    std::uint16_t port = static_cast<std::uint16_t>(p[16] << 8 | p[17]);
    std::string name = packet_text(p + 32, 128);
    log_line("command port %u name \"%s\"", port, name.c_str());
    std::string mine = o_.serial;
    // Padding to 20 with zeros lets a shorter serial number match a zero-filled field. Bytes 8 to
    // 15 are compared with its first 8 characters and bytes 18 to 27 with characters 10 to 19.
    mine.resize(20, '\0');
    bool ours =
        std::memcmp(p + 8, mine.data(), 8) == 0 && std::memcmp(p + 18, mine.data() + 10, 10) == 0;
    if (!ours) {
      log_line("command for another serial number");
      return;
    }
    if (o_.silent) return;
    // The reply goes out even when a running fetch refuses this command.
    send_reply(sender);
    if (fetch_pid_ > 0) {
      log_line("busy: a fetch is running");
      return;
    }
    // The image is fetched from the command's sender, at the port and file name the packet
    // carries.
    start_fetch(FetchOrder{sender, port, name});
    return;
  }
  log_line("ignored command %u", p[0]);
}

void Device::start_fetch(const FetchOrder& order) {
  std::string host = dotted(order.host);
  std::string port = std::to_string(order.port);
  // curl drops one leading slash of the URL's path: "tftp://H:P//NAME" asks
  // for "/NAME".
  std::string url = "tftp://" + host + ":" + port + "/" + order.name;
  std::vector<std::string> args;
  if (o_.tftp_client == "curl") {
    // --max-time 240 makes curl give up before kFetchLimitMs would kill it.
    args = {"curl", "--silent", "--show-error", "--globoff", "--max-time", "240"};
    if (o_.fetch_from != 0) {
      args.push_back("--interface");
      args.push_back(dotted(o_.fetch_from));
    }
    args.push_back("-o");
    args.push_back(part_path_);
    args.push_back(url);
  } else {
    args = {"tftp", "-4", "-l", "-m", "binary", host, port, "-c", "get", order.name, part_path_};
  }
  ::unlink(part_path_.c_str());
  log_line("fetch %s", url.c_str());
  int err[2];
  // Both pipe ends are close-on-exec. dup2 clears that flag on the copy, so only the child's
  // stderr stays open across exec.
  if (::pipe2(err, O_CLOEXEC) != 0) {
    log_line("fetch failed: no pipe: %s", std::strerror(errno));
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // stdin and stdout go to /dev/null, and stderr goes into the pipe that fills fetch_errors_.
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Reached only when exec fails. The message goes through the pipe into fetch_errors_, and
    // status 127 marks the fetch failed.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(err[1]);
  if (pid < 0) {
    ::close(err[0]);
    log_line("fetch failed: cannot start %s: %s", args[0].c_str(), std::strerror(errno));
    return;
  }
  fetch_pid_ = pid;
  fetch_err_fd_ = err[0];
  fetch_errors_.clear();
  fetch_deadline_ = now_ms() + kFetchLimitMs;
}

// This is called every loop pass. run polls with a 10 ms timeout while a fetch runs, so a child's
// exit is noticed quickly.
void Device::watch_fetch() {
  if (fetch_pid_ <= 0) return;
  int status = 0;
  pid_t r = ::waitpid(fetch_pid_, &status, WNOHANG);
  if (r == fetch_pid_) {
    finish_fetch(status);
    return;
  }
  if (now_ms() > fetch_deadline_) {
    ::kill(fetch_pid_, SIGKILL);
    ::waitpid(fetch_pid_, &status, 0);
    // The killed child's status then reads as a signal, so finish_fetch logs code 128 + 9 = 137.
    fetch_errors_ += "took too long";
    finish_fetch(status);
  }
}

void Device::finish_fetch(int status) {
  fetch_pid_ = -1;
  // Any stderr output still in the pipe is drained here, after the child has exited.
  if (fetch_err_fd_ >= 0) {
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fetch_err_fd_, buf, sizeof buf)) > 0)
      fetch_errors_.append(buf, static_cast<std::size_t>(n));
    ::close(fetch_err_fd_);
    fetch_err_fd_ = -1;
  }
  // Line breaks become spaces and trailing spaces are trimmed, so the errors fit on one log line.
  for (char& ch : fetch_errors_)
    if (ch == '\n' || ch == '\r') ch = ' ';
  while (!fetch_errors_.empty() && fetch_errors_.back() == ' ') fetch_errors_.pop_back();
  std::vector<std::uint8_t> image = read_file(part_path_);
  // An exit with status 1 gives code 1; death by SIGTERM (15) gives 143.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // tftp-hpa's client ends with 0 after an error and leaves an empty file:
  // a fetch is judged by its bytes as well as by the client's status.
  if (code != 0 || image.empty()) {
    log_line("fetch failed: %s status %d%s%s, %zu bytes", o_.tftp_client.c_str(), code,
             fetch_errors_.empty() ? "" : ": ", fetch_errors_.c_str(), image.size());
    ::unlink(part_path_.c_str());
    return;
  }
  log_line("fetched %zu bytes", image.size());
  HeaderCheck check = check_image_header(image);
  if (!check.ok) {
    log_line("image refused: %s", check.reason.c_str());
    ::unlink(part_path_.c_str());
    return;
  }
  if (o_.reject_image) {
    // A device that finds fault with the image after all keeps its old
    // firmware and restarts into it.
    log_line("image rejected");
    ::unlink(part_path_.c_str());
    next_version_ = version_;
  } else {
    // When the image cannot be stored, the device stays up without restarting and the partial file
    // is left in place.
    if (::rename(part_path_.c_str(), store_path_.c_str()) != 0) {
      log_line("image not stored: %s: %s", store_path_.c_str(), std::strerror(errno));
      return;
    }
    log_line("stored %s version \"%s\"", store_path_.c_str(), check.version.c_str());
    next_version_ = check.version;
  }
  log_line("restarting");
  // The restart closes every socket and forgets all nonces, so requests after it get fresh
  // challenges. The guard's opaque value is kept.
  close_http();
  close_recovery();
  guard_.forget();
  state_ = State::Restarting;
  // run switches to next_version_ and reopens HTTP once now_ms reaches this time.
  back_at_ = now_ms() + o_.restart_ms;
}

void Device::stop_fetch() {
  if (fetch_pid_ <= 0) return;
  int status = 0;
  ::kill(fetch_pid_, SIGTERM);
  // After SIGTERM the child gets up to 200 checks 10 ms apart (about 2 s) before SIGKILL.
  for (int i = 0; i < 200 && ::waitpid(fetch_pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(fetch_pid_, &status, WNOHANG) == 0) {
    ::kill(fetch_pid_, SIGKILL);
    ::waitpid(fetch_pid_, &status, 0);
  }
  // The error pipe stays open here; run closes it on the way out.
  fetch_pid_ = -1;
}

bool Device::enter_normal() {
  state_ = State::Normal;
  return open_http();
}

int Device::run() {
  // Paths carry the process id, so several simulators can share /tmp. A temporary store is removed
  // at exit, a named store_path is kept.
  std::string base = "/tmp/zuv-sim-device-" + std::to_string(::getpid());
  store_is_temporary_ = o_.store_path.empty();
  store_path_ = store_is_temporary_ ? base + ".bin" : o_.store_path;
  part_path_ = store_path_ + ".part";

  // Recovery mode opens only the group socket. HTTP opens after the first restart.
  if (o_.recovery) {
    state_ = State::Recovery;
    if (!open_recovery()) return 1;
    log_line("ready: recovery mode on %s, group 234.4.8.10, serial \"%s\"",
             dotted(o_.address).c_str(), o_.serial.c_str());
  } else {
    if (!enter_normal()) return 1;
    std::string where =
        o_.refuse ? "refused" : dotted(o_.address) + ":" + std::to_string(o_.http_port);
    if (o_.fetch_from != 0 && !o_.refuse)
      where += " and " + dotted(o_.fetch_from) + ":" + std::to_string(o_.http_port);
    log_line("ready: http %s, version \"%s\", tftp client %s", where.c_str(), version_.c_str(),
             o_.tftp_client.c_str());
  }

  // fds and sources are rebuilt in parallel each pass. accept_on only appends to connections_, so
  // the stored indexes of earlier entries stay valid until the erase after the pass.
  enum class Source { Listener, Connection, Recovery, FetchErrors };
  while (!g_stop) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Source, std::size_t>> sources;
    auto watch = [&](int fd, Source source, std::size_t index) {
      fds.push_back({fd, POLLIN, 0});
      sources.emplace_back(source, index);
    };
    for (std::size_t i = 0; i < listeners_.size(); ++i)
      watch(listeners_[i].first, Source::Listener, i);
    for (std::size_t i = 0; i < connections_.size(); ++i)
      watch(connections_[i].fd, Source::Connection, i);
    if (recovery_fd_ >= 0) watch(recovery_fd_, Source::Recovery, 0);
    if (fetch_err_fd_ >= 0) watch(fetch_err_fd_, Source::FetchErrors, 0);
    // While a fetch runs, the loop wakes every 10 ms to watch it; otherwise it wakes every 100 ms.
    int timeout = fetch_pid_ > 0 ? 10 : 100;
    if (state_ == State::Restarting) {
      std::int64_t left = back_at_ - now_ms();
      // For example, 35 ms left gives timeout 35, and a restart already due gives 0.
      if (left < timeout) timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    // A signal interrupts poll with EINTR (no SA_RESTART is set). The loop then goes round and
    // sees g_stop.
    if (ready < 0 && errno != EINTR) {
      log_line("error: poll: %s", std::strerror(errno));
      break;
    }
    for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
      // POLLHUP and POLLERR are dispatched too, so the reader sees the close or error and cleans
      // up.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      std::size_t index = sources[k].second;
      switch (sources[k].first) {
        case Source::Listener: accept_on(listeners_[index].first, listeners_[index].second); break;
        case Source::Connection: read_connection(connections_[index]); break;
        case Source::Recovery: read_recovery(); break;
        case Source::FetchErrors: {
          char buf[1024];
          ssize_t n = ::read(fetch_err_fd_, buf, sizeof buf);
          // While the child runs, at most about 4 KiB of its output is kept here. finish_fetch
          // drains the rest without this limit.
          if (n > 0 && fetch_errors_.size() < 4096)
            fetch_errors_.append(buf, static_cast<std::size_t>(n));
          if (n == 0) {
            ::close(fetch_err_fd_);
            fetch_err_fd_ = -1;
          }
          break;
        }
      }
    }
    // Answered, abandoned or idle connections go.
    std::int64_t now = now_ms();
    for (Connection& c : connections_) {
      // This also drops connections whose peer went silent before sending a whole request.
      if (c.fd >= 0 && now > c.deadline) {
        ::close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
    watch_fetch();
    if (state_ == State::Restarting && now_ms() >= back_at_) {
      version_ = next_version_;
      upgraded_ = true;
      // If HTTP cannot be reopened after the restart, the loop ends and run shuts the device down.
      if (!enter_normal()) break;
      log_line("back");
      log_line("serving version \"%s\"%s", version_.c_str(),
               o_.no_return ? " (not answering)" : "");
    }
  }

  // The child is stopped before the files are removed, so it cannot recreate the partial file
  // afterwards.
  stop_fetch();
  close_http();
  close_recovery();
  if (fetch_err_fd_ >= 0) ::close(fetch_err_fd_);
  ::unlink(part_path_.c_str());
  if (store_is_temporary_) ::unlink(store_path_.c_str());
  log_line("stopped");
  return 0;
}

}  // namespace

}  // namespace zuvsim

int main(int argc, char** argv) {
  zuvsim::Options options;
  std::string error;
  if (!zuvsim::parse_options(argc, argv, &options, &error)) {
    // parse_options fails with an empty error when help is asked for. Usage then goes to stdout
    // and the status is 0; a real error goes to stderr with status 2.
    if (error.empty()) {
      zuvsim::print_usage(stdout);
      return 0;
    }
    std::fprintf(stderr, "zuv-sim-device: %s\n", error.c_str());
    zuvsim::print_usage(stderr);
    return 2;
  }
  // Zeroed flags leave SA_RESTART off, which is what lets poll return EINTR when a signal arrives.
  struct sigaction sa {};
  sa.sa_handler = zuvsim::on_signal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // The log is opened before the Device exists, so every line the device writes can reach it.
  zuvsim::log_open(options.log_path);
  zuvsim::Device device(options);
  return device.run();
}
