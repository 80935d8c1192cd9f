/*
 * Forwards UDP datagrams between one client and one server on a single background thread, applying
 * seeded drop, duplicate, reorder and delay choices separately for each direction. start opens the
 * two sockets and a wake pipe, then launches run. run polls both sockets and the pipe, hands each
 * received datagram to arrived, and sends queued datagrams once their due time passes. Only the
 * counters and captured copies are read by caller threads, under the mutex; the rest of Impl is
 * touched by the relay thread alone once it starts. stop must join the thread before the
 * descriptors are closed and Impl deleted.
 */
#include "udp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace zuv::relay {

namespace {

// Uses the monotonic clock so due times ignore wall-clock changes; 2 s plus 500,000,000 ns gives
// 2,500,000.
std::uint64_t now_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

// Takes host-order values and converts both to network order, so 0x7f000001 binds 127.0.0.1.
sockaddr_in make_addr(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// A reordered datagram is released after this many microseconds if no later datagram of its
// direction releases it first.
constexpr std::uint64_t kReorderHoldUs = 20000;

struct Pending {
  std::uint64_t due_us;
  bool to_server;
  sockaddr_in destination;
  std::vector<unsigned char> bytes;
};

// Each direction has its own generator, so one direction's draws never depend on the other's
// traffic, and it holds at most one datagram.
struct Direction {
  std::mt19937 rng;
  Faults faults;
  bool has_held = false;
  Pending held;
};

}  // namespace

struct UdpRelay::Impl {
  Config config;
  int client_side = -1;  // bound to the relay's address and port
  int server_side = -1;  // talks to the server
  // stop writes a byte to wake[1] so that run's poll returns at once.
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  Stats stats;
  std::vector<Captured> captured;
  int captured_to_server = 0, captured_to_client = 0;
  sockaddr_in client_peer{};
  bool have_client = false;
  sockaddr_in server_peer{};
  Direction up, down;  // up: client to server
  // schedule keeps this sorted by due_us, so the front is always the next datagram to send.
  std::vector<Pending> queue;
  // Counts datagrams of both directions and is compared against silent_after.
  long total = 0;

  double draw(Direction& d) { return std::uniform_real_distribution<double>(0, 1)(d.rng); }

  // Server-bound datagrams leave from server_side. Client-bound ones leave from client_side, so
  // the client always sees replies from the relay's own port.
  void send_now(const Pending& p) {
    int fd = p.to_server ? server_side : client_side;
    ::sendto(fd, p.bytes.data(), p.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&p.destination), sizeof p.destination);
  }

  // The stable sort keeps arrival order among equal due times, so a released held datagram stays
  // behind the one scheduled just before it.
  void schedule(Pending p) {
    queue.push_back(std::move(p));
    std::stable_sort(queue.begin(), queue.end(),
                     [](const Pending& a, const Pending& b) { return a.due_us < b.due_us; });
  }

  // One datagram arrived: decide its fate with the direction's generator.
  void arrived(bool to_server, const unsigned char* data, std::size_t len,
               const sockaddr_in& destination) {
    Direction& d = to_server ? up : down;
    // Three draws per datagram, whatever is decided, so one choice never
    // shifts the others of the sequence.
    double r_drop = draw(d), r_dup = draw(d), r_reorder = draw(d);
    {
      std::lock_guard lock(mutex);
      (to_server ? stats.from_client : stats.from_server)++;
      // Capturing happens before the silence and drop checks, so captured copies include datagrams
      // that are never forwarded.
      int& kept = to_server ? captured_to_server : captured_to_client;
      if (kept < config.capture) {
        ++kept;
        captured.push_back(Captured{to_server,
                                    ntohs(to_server ? client_peer.sin_port : server_peer.sin_port),
                                    std::vector<unsigned char>(data, data + len)});
      }
    }
    ++total;
    // With silent_after 3, the fourth datagram of either direction and every later one is counted
    // as silenced.
    if (config.silent_after >= 0 && total > config.silent_after) {
      std::lock_guard lock(mutex);
      stats.silenced++;
      return;
    }
    if (r_drop < d.faults.drop) {
      std::lock_guard lock(mutex);
      stats.dropped++;
      return;
    }
    // A delay_ms of 5 makes the datagram due 5000 µs from now.
    std::uint64_t due = now_us() + static_cast<std::uint64_t>(d.faults.delay_ms) * 1000u;
    Pending p{due, to_server, destination, std::vector<unsigned char>(data, data + len)};
    int copies = r_dup < d.faults.duplicate ? 2 : 1;
    if (copies == 2) {
      std::lock_guard lock(mutex);
      stats.duplicated++;
    }
    // If a datagram is already held, this reorder draw has no effect and the datagram goes out
    // normally. For a duplicate, one copy is held and the other is scheduled here.
    if (r_reorder < d.faults.reorder && !d.has_held) {
      std::lock_guard lock(mutex);
      stats.reordered++;
      d.has_held = true;
      d.held = p;
      d.held.due_us =
          now_us() + kReorderHoldUs + static_cast<std::uint64_t>(d.faults.delay_ms) * 1000u;
      if (copies == 2) schedule(p);
      return;
    }
    for (int i = 0; i < copies; ++i) schedule(p);
    // Giving the held datagram the same due time puts it right after the datagram just scheduled.
    if (d.has_held) {
      // The held datagram goes out right after this one.
      d.held.due_us = p.due_us;
      schedule(std::move(d.held));
      d.has_held = false;
    }
  }

  void run() {
    unsigned char buf[65536];
    for (;;) {
      if (stopping.load()) return;
      std::uint64_t now = now_us();
      // Held datagrams whose 20 ms wait has expired are released here.
      for (Direction* d : {&up, &down}) {
        if (d->has_held && d->held.due_us <= now) {
          schedule(std::move(d->held));
          d->has_held = false;
        }
      }
      while (!queue.empty() && queue.front().due_us <= now) {
        send_now(queue.front());
        queue.erase(queue.begin());
      }
      // The loop wakes at least every 50 ms. Rounding up matters: for a datagram due in 1,200 µs,
      // the timeout is 2 ms, so poll cannot return just before the due time and spin.
      std::uint64_t next = now + 50000;
      if (!queue.empty()) next = std::min(next, queue.front().due_us);
      for (Direction* d : {&up, &down})
        if (d->has_held) next = std::min(next, d->held.due_us);
      int timeout_ms = next > now ? static_cast<int>((next - now + 999) / 1000) : 0;
      pollfd fds[3] = {{client_side, POLLIN, 0}, {server_side, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int r = ::poll(fds, 3, timeout_ms);
      if (r < 0 && errno != EINTR) return;
      // A timeout or EINTR restarts the loop, which then sends whatever has come due.
      if (r <= 0) continue;
      // Any event on the wake pipe ends the thread.
      if (fds[2].revents) return;
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        // MSG_DONTWAIT keeps a spurious readiness from blocking the loop. Each socket yields at
        // most one datagram per poll round.
        ssize_t n = ::recvfrom(client_side, buf, sizeof buf, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fl);
        if (n >= 0) {
          // The latest sender becomes the client, so replies follow it to a new address or port.
          client_peer = from;
          have_client = true;
          arrived(true, buf, static_cast<std::size_t>(n), server_peer);
        }
      }
      if (fds[1].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = ::recvfrom(server_side, buf, sizeof buf, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fl);
        if (n >= 0) {
          // A server that answers from a new port is followed there.
          server_peer = from;
          // Server datagrams that arrive before any client has spoken are dropped uncounted,
          // because there is no one to send them to.
          if (have_client) arrived(false, buf, static_cast<std::size_t>(n), client_peer);
        }
      }
    }
  }
};

UdpRelay::~UdpRelay() { stop(); }

bool UdpRelay::start(const Config& config) {
  // Calling start again tears down the previous relay first.
  stop();
  impl_ = new Impl;
  Impl& m = *impl_;
  m.config = config;
  m.up.rng.seed(config.seed);
  // The down direction uses the seed XORed with a constant, so the two directions draw different
  // sequences.
  m.down.rng.seed(config.seed ^ 0x9e3779b9u);
  m.up.faults = config.to_server;
  m.down.faults = config.to_client;
  m.server_peer = make_addr(config.server_address, config.server_port);
  m.client_side = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  m.server_side = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // On any failure, stop closes whatever was opened and frees Impl.
  if (m.client_side < 0 || m.server_side < 0 || ::pipe2(m.wake, O_CLOEXEC) != 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    stop();
    return false;
  }
  sockaddr_in a = make_addr(config.listen_address, config.listen_port);
  if (::bind(m.client_side, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error_ = std::string("bind: ") + std::strerror(errno);
    stop();
    return false;
  }
  // The server side sends from the same address, on a port of its own.
  sockaddr_in b = make_addr(config.listen_address, 0);
  ::bind(m.server_side, reinterpret_cast<sockaddr*>(&b), sizeof b);
  // This reads back the actual port, which matters when listen_port is 0.
  socklen_t len = sizeof a;
  ::getsockname(m.client_side, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // The lambda holds a reference to Impl, which stays alive until stop has joined the thread.
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

void UdpRelay::stop() {
  if (!impl_) return;
  // The flag is checked at the top of each loop pass, and the pipe byte interrupts a poll already
  // waiting.
  impl_->stopping.store(true);
  if (impl_->wake[1] >= 0) {
    char c = 1;
    ssize_t ignored = ::write(impl_->wake[1], &c, 1);
    (void)ignored;
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  // Closing only after the join means the thread never polls a closed descriptor.
  for (int fd : {impl_->client_side, impl_->server_side, impl_->wake[0], impl_->wake[1]})
    if (fd >= 0) ::close(fd);
  delete impl_;
  impl_ = nullptr;
}

// Returns a copy taken under the mutex, or zeros when the relay is not started.
Stats UdpRelay::stats() const {
  if (!impl_) return {};
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

std::vector<Captured> UdpRelay::captured() const {
  if (!impl_) return {};
  std::lock_guard lock(impl_->mutex);
  return impl_->captured;
}

bool parse_address(const std::string& text, std::uint32_t* out) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *out = ntohl(a.s_addr);
  return true;
}

// The opcode and numbers are read big-endian. strings quotes each NUL-terminated field and marks
// trailing bytes without a NUL as unterminated. num gives "?" when the two bytes are missing. For
// example, bytes 00 04 00 07 give "ACK 7".
std::string describe_tftp(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 2) return "short datagram (" + std::to_string(bytes.size()) + " bytes)";
  unsigned op = (bytes[0] << 8) | bytes[1];
  auto strings = [&](std::size_t from) {
    std::string out;
    std::string cur;
    for (std::size_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] == 0) {
        out += (out.empty() ? "" : " ") + ("\"" + cur + "\"");
        cur.clear();
      } else {
        cur += static_cast<char>(bytes[i]);
      }
    }
    if (!cur.empty()) out += " unterminated \"" + cur + "\"";
    return out;
  };
  auto num = [&](std::size_t at) {
    return bytes.size() >= at + 2 ? std::to_string((bytes[at] << 8) | bytes[at + 1]) : "?";
  };
  switch (op) {
    case 1: return "RRQ " + strings(2);
    case 2: return "WRQ " + strings(2);
    case 3: return "DATA " + num(2) + " (" + std::to_string(bytes.size() - 4) + " bytes)";
    case 4: return "ACK " + num(2);
    case 5: return "ERROR " + num(2) + " " + strings(4);
    case 6: return "OACK " + strings(2);
    default: return "opcode " + std::to_string(op);
  }
}

}  // namespace zuv::relay
