/*
 * Test helpers for the TFTP listener: UDP sockets that play a client, packet builders, seeded
 * pattern images, the child-side setup whose traces go to stderr and the parsing of those traces,
 * a pipe that carries the listener's port back, external TFTP clients run as processes, and
 * temporary directories. fetch_through_relay joins them. A device page is served, and the scenario
 * runs the listener in its body. The listener reports its port through the pipe. A player thread
 * waits for that port, then starts a relay between the two addresses and a client that goes
 * through it. Afterwards the client's status and output, the relay's capture, the fetched file and
 * the device's requests are collected.
 */
#include "tftp_test_util.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "core/common/text.h"
#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/ui/trace.h"
#include "platform/scaled/scaled_clock.h"
#include "port/system.h"

namespace zuv::tftptest {

// Binds a UDP socket. Port 0 lets the kernel choose, and getsockname reads the chosen port back
// into port_. If socket or bind fails, fd_ is left at -1.
UdpPeer::UdpPeer(std::uint32_t address, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpPeer::send(const Bytes& bytes, std::uint32_t address, std::uint16_t port) const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

// Waits up to timeout_ms for one datagram and returns it with the sender's address and port in
// host order. A timeout, a poll error or a failed read gives nullopt. The datagram is read into
// 2048 bytes, so recvfrom cuts anything longer.
std::optional<Datagram> UdpPeer::receive(int timeout_ms) const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
  unsigned char buf[2048];
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n =
      ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return std::nullopt;
  return Datagram{Bytes(buf, buf + n), ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Opcode 4, then the block number big-endian: ack(258) gives {0,4,1,2}.
Bytes ack(std::uint16_t block) {
  return {0, 4, static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block & 0xff)};
}

// Only the low byte of the opcode is kept, behind a zero byte. Then the name, the mode and each
// option are written, each ended by a zero byte: request(1, "/a", "octet", {}) gives
// "\0\1/a\0octet\0".
Bytes request(std::uint16_t opcode, const std::string& name, const std::string& mode,
              const std::vector<std::string>& options) {
  Bytes b{0, static_cast<unsigned char>(opcode)};
  auto put = [&](const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  };
  put(name);
  put(mode);
  for (const std::string& o : options) put(o);
  return b;
}

Bytes raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 0xffff marks a packet too short to hold the field.
std::uint16_t opcode_of(const Bytes& b) {
  return b.size() >= 2 ? static_cast<std::uint16_t>((b[0] << 8) | b[1]) : 0xffff;
}
std::uint16_t block_of(const Bytes& b) {
  return b.size() >= 4 ? static_cast<std::uint16_t>((b[2] << 8) | b[3]) : 0xffff;
}

// The map keeps one image per size for the whole process, so the returned reference stays valid
// and a size always yields the same bytes. Each byte is the top 8 bits of a linear congruential
// step whose seed mixes in the size.
const Bytes& pattern_image(std::uint32_t size) {
  static std::map<std::uint32_t, Bytes> images;
  Bytes& b = images[size];
  if (b.size() != size) {
    b.resize(size);
    std::uint32_t x = 0x12345678u ^ size;
    for (std::uint32_t i = 0; i < size; ++i) {
      x = x * 1664525u + 1013904223u;
      b[i] = static_cast<unsigned char>(x >> 24);
    }
  }
  return b;
}

namespace {

// The trace sink of the child writes "trace <ms> <text>" to stderr with trailing line ends
// removed, the form traces() reads back.
void child_trace(const char* text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  char head[32];
  std::snprintf(head, sizeof head, "trace %u ", static_cast<unsigned>(sys_clock_ms()));
  std::string out = head + line + "\n";
  ssize_t ignored = ::write(2, out.data(), out.size());
  (void)ignored;
  // The transfer is over: the 50-second wait may run fast, keeping its ticks.
  if (line.rfind("All blocks ack'd", 0) == 0 || line.rfind("Timeout for ack", 0) == 0) {
    std::uint32_t now = sys_clock_ms();
    // ZUV_TEST_WRAP_AFTER_TRANSFER=N restarts the clock N ms before its 32-bit wrap: N=100 gives
    // 4294967195.
    if (const char* wrap = std::getenv("ZUV_TEST_WRAP_AFTER_TRANSFER"))
      now = 0xffffffffu - static_cast<std::uint32_t>(std::strtoul(wrap, nullptr, 10));
    char mark[64];
    std::snprintf(mark, sizeof mark, "transfer-end %u\n", static_cast<unsigned>(now));
    ignored = ::write(2, mark, std::strlen(mark));
    scaled_clock_configure(500, now);
  }
}

}  // namespace

// Unless size is kEmbeddedImage, the session points at the pattern image instead of the loaded
// one; the static cache keeps those bytes alive. The scaled clock starts at 1000 ms.
void prepare_child(std::uint32_t size, double scale) {
  reset_session_for_test();
  load_firmware_image();
  if (size != kEmbeddedImage) {
    const Bytes& image = pattern_image(size);
    g_session.image.bytes = image.data();
    g_session.image.size = size;
  }
  copy_text(g_session.device_label, "10.1.0.13");
  copy_text(g_session.transfer_file_name, "/zuv1f.bin");
  scaled_clock_configure(scale, 1000);
  set_trace_sink(child_trace);
}

// The last byte cycles through 1..254 in steps of 16 per variant. A base ending in 10 with variant
// 1 gives (9+16)%254+1 = 26, and a base ending in 254 gives 269%254+1 = 16.
Endpoints endpoints_for_current_test(int variant) {
  std::uint32_t base = test::address_for_current_test();
  // Another last byte for each variant, and the client beside the PC in the
  // third byte; both stay inside 127.64.0.0/10 and never end in 0 or 255.
  std::uint32_t last =
      ((base & 0xffu) - 1u + 16u * static_cast<std::uint32_t>(variant)) % 254u + 1u;
  Endpoints e;
  e.pc = (base & 0xffffff00u) | last;
  e.client = e.pc ^ 0x00008000u;
  return e;
}

// Every request gets the same answer. A null version makes that answer empty. The result says
// whether the server started.
bool serve_device_page(test::TestServer& server, std::uint32_t address, const char* version) {
  std::string answer =
      version ? test::http_200(test::device_page("ZUV-4100", "000E081A2B3C", version, "2.0", "SN7"))
              : std::string();
  return server.start(address, [answer](const std::string&, int) { return test::Reply{answer}; });
}

// "trace 1500 Sending block" becomes {1500, "Sending block"}. Lines with no space after the number
// are dropped.
std::vector<TraceLine> traces(const std::string& stderr_text) {
  std::vector<TraceLine> out;
  std::istringstream in(stderr_text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("trace ", 0) != 0) continue;
    std::size_t sp = line.find(' ', 6);
    if (sp == std::string::npos) continue;
    out.push_back(TraceLine{static_cast<std::uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 10)),
                            line.substr(sp + 1)});
  }
  return out;
}

int count_traces(const std::string& stderr_text, const std::string& prefix) {
  int n = 0;
  for (const TraceLine& t : traces(stderr_text))
    if (t.text.rfind(prefix, 0) == 0) ++n;
  return n;
}

bool is_root() { return ::geteuid() == 0; }

// The port crosses the pipe as two big-endian bytes. If pipe2 fails, both ends are -1.
PortPipe::PortPipe() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

PortPipe::~PortPipe() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

void PortPipe::report(std::uint16_t port) const {
  unsigned char b[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)};
  ssize_t ignored = ::write(fds_[1], b, 2);
  (void)ignored;
}

// Once every write end is closed, poll in wait() wakes and read returns fewer than two bytes.
// wait() then gives nullopt at once instead of running out its timeout.
void PortPipe::close_writer() {
  if (fds_[1] >= 0) ::close(fds_[1]);
  fds_[1] = -1;
}

std::optional<std::uint16_t> PortPipe::wait(int timeout_ms) const {
  pollfd p{fds_[0], POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
  unsigned char b[2];
  if (::read(fds_[0], b, 2) != 2) return std::nullopt;
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// The pipe is captured by pointer, so it must outlive the body. A port of 0 is still reported, so
// the test learns that the listener failed. Otherwise the body never returns and keeps the
// listener alive.
std::function<int()> listener_body(std::uint32_t pc, const char* group, std::uint32_t size,
                                   double scale, const PortPipe& pipe) {
  const PortPipe* to_test = &pipe;
  return [=]() -> int {
    prepare_child(size, scale);
    std::uint16_t port = start_tftp_listener(pc, group);
    to_test->report(port);
    if (port == 0) return 0;
    for (;;) sys_sleep_ms(10);
  };
}

const char* client_name(ClientKind kind) {
  switch (kind) {
    case ClientKind::Curl: return "curl";
    case ClientKind::TftpHpa: return "tftp-hpa";
    case ClientKind::Atftp: return "atftp";
  }
  return "?";
}

// Checks through the shell whether the first word of the client's command is on PATH.
bool client_installed(ClientKind kind) {
  std::string command = "command -v " + client_command(kind, 0, 0, "", "")[0] + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::vector<std::string> client_command(ClientKind kind, std::uint32_t host, std::uint16_t port,
                                        const std::string& name, const std::string& out) {
  std::string h = test::dotted(host);
  std::string p = std::to_string(port);
  switch (kind) {
    case ClientKind::Curl:
      // curl takes the path after the host's slash: a leading slash of the
      // name needs a second one.
      return {"curl", "-s", "-S", "-o", out, "tftp://" + h + ":" + p + "/" + name};
    case ClientKind::TftpHpa: return {"tftp", "-m", "octet", h, p, "-c", "get", name, out};
    case ClientKind::Atftp:
      return {"atftp", "--get", "--remote-file", name, "--local-file", out, h, p};
  }
  return {};
}

// The child sends stdout and stderr to the truncated output file and reads stdin from /dev/null.
// It exits with 127 if exec fails. The argv strings are copied so the char pointers refer to
// writable storage that outlives the loop.
Program::Program(const std::vector<std::string>& argv, const std::string& output_path)
    : output_path_(output_path) {
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
}

// A child not yet reaped is killed at once rather than left running.
Program::~Program() {
  if (pid_ > 0 && status_ == -2) finish(0);
}

// status_ is -2 until the child is reaped, and later calls return the cached value. The child is
// polled every 2 ms until the deadline, then killed. Death by a signal, or by this kill, yields
// -1.
int Program::finish(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (status_ != -2) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  pid_t r = 0;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (r == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    status_ = -1;
  } else {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

std::string Program::output() const {
  Bytes b = read_file(output_path_);
  return std::string(b.begin(), b.end());
}

// If mkdtemp fails the path stays empty, and the destructor does nothing.
TempDir::TempDir() {
  char pattern[] = "/tmp/zuv-tftp-XXXXXX";
  if (::mkdtemp(pattern)) path_ = pattern;
}

// Unlinks every entry directly inside the directory, then removes the directory itself.
TempDir::~TempDir() {
  if (path_.empty()) return;
  if (DIR* dir = ::opendir(path_.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") ::unlink((path_ + "/" + n).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(path_.c_str());
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Success is judged from the scenario's output: a line starting "open 111 ".
bool FetchResult::succeeded() const {
  for (const std::string& l : run.lines)
    if (l.rfind("open 111 ", 0) == 0) return true;
  return false;
}

bool FetchResult::reported_incomplete() const {
  for (const std::string& l : run.lines)
    if (l ==
        "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Upgrade Failed: Firmware Upload "
        "Incomplete\"")
      return true;
  return false;
}

// The relay listens on the client address and forwards to the listener's port, damaging traffic as
// the setup asks. The client talks only to the relay. If no port, or port 0, arrives within 10 s,
// neither is started.
FetchResult fetch_through_relay(const Endpoints& ep, const FetchSetup& setup) {
  FetchResult r;
  TempDir dir;
  const std::string out = dir.file("fetched");
  test::TestServer device;
  if (!serve_device_page(device, ep.client, "5.0.0.1")) return r;
  PortPipe pipe;
  relay::UdpRelay relay;
  std::unique_ptr<Program> client;
  std::thread player([&] {
    r.port = pipe.wait(10000);
    if (!r.port || *r.port == 0) return;
    relay::Config c;
    c.listen_address = ep.client;
    c.server_address = ep.pc;
    c.server_port = *r.port;
    c.to_server = setup.to_server;
    c.to_client = setup.to_client;
    c.seed = setup.seed;
    c.silent_after = setup.silent_after;
    c.capture = setup.capture;
    if (!relay.start(c)) return;
    client = std::make_unique<Program>(
        client_command(setup.client, ep.client, relay.port(), "/zuv1f.bin", out), dir.file("log"));
  });
  r.run = test::run_scenario("111: click 1\n",
                             listener_body(ep.pc, nullptr, setup.size, setup.scale, pipe), 120);
  // Without this, a player still waiting on the pipe after a listener that never reported could
  // block join for up to 10 s.
  pipe.close_writer();
  player.join();
  if (client) {
    // A client that is done has ended by now or soon; one still waiting for
    // a server that has gone is ended here.
    r.client_status = client->finish(r.succeeded() ? 10000 : 300);
    r.client_output = client->output();
  }
  r.stats = relay.stats();
  r.captured = relay.captured();
  relay.stop();
  r.fetched = read_file(out);
  device.stop();
  r.device_requests = device.requests();
  r.device_peer_address = device.last_peer_address();
  r.device_peer_port = device.last_peer_port();
  return r;
}

// One line per captured datagram: its direction, then the relay's decoding of its bytes.
std::string describe_exchange(const std::vector<relay::Captured>& captured) {
  std::string text;
  for (const relay::Captured& c : captured)
    text += std::string(c.to_server ? "  client -> server: " : "  server -> client: ") +
            relay::describe_tftp(c.bytes) + "\n";
  return text;
}

}  // namespace zuv::tftptest
