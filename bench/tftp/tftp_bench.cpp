// Times real TFTP clients fetching the same image from the program's server
// (tftp_bench_server) and from tftpd-hpa, in alternating runs of one
// invocation, client and servers pinned to CPU 0. Optionally through the
// seeded UDP relay with a delay or loss. Run as root (port 69 and up, and
// tftpd-hpa's change of user); see bench/tftp-vs-peer.
//
//   tftp_bench --server PATH [--runs N] [--size BYTES] [--clients curl,atftp,tftp-hpa]
//              [--delay-ms MS] [--loss P] [--seed S]
//
// Prints each server's median throughput per client and ends with the line
// "ratio ours/tftpd-hpa: X", the median of the paired ratios of throughput.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "udp_relay.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;
constexpr const char* kName = "/zuv1f.bin";

// Monotonic seconds, so the deadlines and run times are unaffected by changes to the wall clock.
double now_s() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A child process, started pinned to CPU 0 by taskset and ended by its PID.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout, when asked for

  // Prepends "taskset -c 0", so the program itself is pinned. If pipe2 fails, or fork fails, the
  // returned Child has pid -1 and wait returns -1 at once.
  static Child start(std::vector<std::string> argv, bool capture_stdout) {
    argv.insert(argv.begin(), {"taskset", "-c", "0"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    if (capture_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
      // In the child, stdin and stderr go to /dev/null. The write end of the pipe survives exec
      // through dup2, which drops O_CLOEXEC. A failed exec ends the child with status 127.
      int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      ::dup2(null_fd, 0);
      ::dup2(capture_stdout ? pipe_fds[1] : null_fd, 1);
      ::dup2(null_fd, 2);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    // The parent closes its copy of the write end, so read sees end of file once the child is
    // gone.
    if (capture_stdout) {
      ::close(pipe_fds[1]);
      c.out = pipe_fds[0];
    }
    return c;
  }

  // Exit status, or -1 when it had to be killed after timeout_s.
  int wait(double timeout_s) {
    // Polls every 200 us until the deadline. With timeout_s 0 the deadline has already passed, so
    // a child still running is killed at once. Either way the pipe is closed and pid is reset.
    if (pid <= 0) return -1;
    double deadline = now_s() + timeout_s;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && now_s() < deadline) ::usleep(200);
    if (r == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
    if (out >= 0) ::close(out);
    out = -1;
    return r != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The next line of its stdout, within timeout_s.
  std::string read_line(double timeout_s) {
    // Reads one byte at a time, polling in 50 ms steps. On timeout or end of file it returns the
    // partial line, which may be empty.
    std::string line;
    double deadline = now_s() + timeout_s;
    while (now_s() < deadline) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
};

// Binding to port 0 lets the kernel pick a free port. The socket is closed before returning, and
// in.tftpd binds that port afterwards.
std::uint16_t free_udp_port() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopback);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

// Any client name other than curl or atftp gets the tftp-hpa command line, in octet mode.
std::vector<std::string> client_command(const std::string& client, std::uint16_t port,
                                        const std::string& out) {
  std::string p = std::to_string(port);
  if (client == "curl") return {"curl", "-s", "-o", out, "tftp://127.0.0.1:" + p + "/" + kName};
  if (client == "atftp")
    return {"atftp", "--get", "--remote-file", kName, "--local-file", out, "127.0.0.1", p};
  return {"tftp", "-m", "octet", "127.0.0.1", p, "-c", "get", kName, out};
}

// A missing file reads as an empty string, so the comparison with the image fails.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With an even count the two middle values are averaged: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and
// gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Options {
  std::string server;
  int runs = 7;
  std::uint32_t size = 8u << 20;
  std::vector<std::string> clients = {"curl", "atftp", "tftp-hpa"};
  std::uint32_t delay_ms = 0;
  double loss = 0;
  std::uint32_t seed = 1;
};

struct Fetch {
  bool ok = false;        // the client wrote the image's bytes
  double seconds = 0;     // the client's run, start to end
  int server_status = 0;  // ours: 0 when the session saw the last acknowledgement
};

class Bench {
 public:
  explicit Bench(const Options& o) : o_(o) {}

  // The image comes from a fixed xorshift seed, so every invocation serves the same bytes. The 300
  // ms pause gives in.tftpd time to bind. Success means only that fork succeeded.
  bool set_up() {
    char pattern[] = "/tmp/zuv-tftp-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return false;
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // tftpd-hpa reads it as user tftp after chroot
    image_path_ = dir_ + kName;
    image_.resize(o_.size);
    std::uint32_t x = 0x2545f491u;
    for (char& c : image_) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x >> 24);
    }
    std::ofstream(image_path_, std::ios::binary)
        .write(image_.data(), static_cast<std::streamsize>(image_.size()));
    ::chmod(image_path_.c_str(), 0644);
    peer_port_ = free_udp_port();
    peer_ = Child::start(
        {"in.tftpd", "--foreground", "--address", "127.0.0.1:" + std::to_string(peer_port_),
         "--secure", "--user", "tftp", dir_},
        false);
    ::usleep(300000);
    return peer_.pid > 0;
  }

  // tftpd-hpa gets SIGTERM and 2 s before it is killed. Files not starting with '.' are removed,
  // then the directory.
  ~Bench() {
    if (peer_.pid > 0) {
      ::kill(peer_.pid, SIGTERM);
      peer_.wait(2);
    }
    if (!dir_.empty()) {
      if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d))
          if (e->d_name[0] != '.') ::unlink((dir_ + "/" + e->d_name).c_str());
        ::closedir(d);
      }
      ::rmdir(dir_.c_str());
    }
  }

  // A new server process per fetch. If its first line is not "port N" within 5 s, it is killed and
  // the fetch counts as failed.
  Fetch fetch_ours(const std::string& client) {
    Child server =
        Child::start({o_.server, "--address", "127.0.0.1", "--image", image_path_}, true);
    std::string line = server.read_line(5);
    Fetch f;
    if (line.rfind("port ", 0) != 0) {
      server.wait(0);
      return f;
    }
    auto port = static_cast<std::uint16_t>(std::atoi(line.c_str() + 5));
    f = run_client(client, port);
    // A server that still waits for an acknowledgement the client will not
    // send gives up by itself within 3 s.
    server.read_line(5);
    f.server_status = server.wait(5);
    return f;
  }

  // The one tftpd-hpa started in set_up serves every fetch.
  Fetch fetch_peer(const std::string& client) { return run_client(client, peer_port_); }

  const Options& options() const { return o_; }

 private:
  // The previous output is removed first, so a file left over cannot pass the comparison. A relay
  // is built per fetch only when there is delay or loss, each with the same seed. A relay that
  // fails to start yields a failed Fetch.
  Fetch run_client(const std::string& client, std::uint16_t server_port) {
    std::string out = dir_ + "/fetched";
    ::unlink(out.c_str());
    std::unique_ptr<zuv::relay::UdpRelay> relay;
    std::uint16_t port = server_port;
    if (o_.delay_ms > 0 || o_.loss > 0) {
      zuv::relay::Config c;
      c.listen_address = kLoopback;
      c.server_address = kLoopback;
      c.server_port = server_port;
      c.seed = o_.seed;
      c.to_server.delay_ms = c.to_client.delay_ms = o_.delay_ms;
      c.to_server.drop = c.to_client.drop = o_.loss;
      relay = std::make_unique<zuv::relay::UdpRelay>();
      if (!relay->start(c)) return {};
      port = relay->port();
    }
    Fetch f;
    double start = now_s();
    // The measured time includes the client's process start-up and is capped at 300 s.
    Child c = Child::start(client_command(client, port, out), false);
    c.wait(300);
    f.seconds = now_s() - start;
    f.ok = read_all(out) == image_;
    return f;
  }

  Options o_;
  std::string dir_, image_path_, image_;
  std::uint16_t peer_port_ = 0;
  Child peer_;
};

bool parse(int argc, char** argv, Options* o) {
  // Options come in key and value pairs. A lone trailing argument is ignored and an unknown key
  // fails. A non-numeric value reads as 0, except --runs, which is raised to at least 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--server")
      o->server = v;
    else if (k == "--runs")
      o->runs = std::max(1, std::atoi(v.c_str()));
    else if (k == "--size")
      o->size = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--delay-ms")
      o->delay_ms = static_cast<std::uint32_t>(std::atoi(v.c_str()));
    else if (k == "--loss")
      o->loss = std::atof(v.c_str());
    else if (k == "--seed")
      o->seed = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--clients") {
      o->clients.clear();
      std::stringstream s(v);
      for (std::string c; std::getline(s, c, ',');) o->clients.push_back(c);
    } else {
      return false;
    }
  }
  // Sizes of 0, and of 33553920 bytes or more, are refused.
  return !o->server.empty() && o->size > 0 && o->size < 33553920u;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: tftp_bench --server PATH [--runs N] [--size BYTES] "
                 "[--clients curl,atftp,tftp-hpa] [--delay-ms MS] [--loss P] [--seed S]\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "tftp_bench: run as root (port 69 and up, tftpd-hpa's user)\n");
    return 2;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // This process is pinned to CPU 0 as well, so the relay threads it starts share that CPU.
  CPU_SET(0, &cpus);
  ::sched_setaffinity(0, sizeof cpus, &cpus);
  ::signal(SIGPIPE, SIG_IGN);

  // Bench's destructor stops tftpd-hpa and removes the directory on every return from main after
  // this point.
  Bench bench(o);
  if (!bench.set_up()) {
    std::fprintf(stderr, "tftp_bench: could not start tftpd-hpa\n");
    return 1;
  }
  std::printf(
      "image %u bytes, %d alternating runs per client and server, client and server on "
      "CPU 0",
      o.size, o.runs);
  if (o.delay_ms) std::printf(", relay delay %u ms each way", o.delay_ms);
  if (o.loss > 0) std::printf(", relay loss %.0f%% each way, seed %u", o.loss * 100, o.seed);
  std::printf("\n");

  std::vector<double> all_ratios;
  int failures = 0;
  for (const std::string& client : o.clients) {
    if (o.delay_ms == 0 && o.loss == 0) {
      // Warm-up runs only without the relay, and their results are discarded.
      bench.fetch_ours(client);  // warm-up: caches, the client's first start
      bench.fetch_peer(client);
    }
    std::vector<double> ours_rate, peer_rate, ratios, ours_s, peer_s;
    for (int run = 0; run < o.runs; ++run) {
      Fetch a, b;
      // Even runs fetch from ours first and odd runs from tftpd-hpa first, so neither side always
      // goes second.
      if (run % 2 == 0) {
        a = bench.fetch_ours(client);
        b = bench.fetch_peer(client);
      } else {
        b = bench.fetch_peer(client);
        a = bench.fetch_ours(client);
      }
      // When either side fails, the whole pair is left out, keeping the ratios paired.
      if (!a.ok || !b.ok) {
        ++failures;
        std::printf("%-9s run %d: %s%s\n", client.c_str(), run,
                    a.ok ? "" : "ours delivered wrong or no bytes ",
                    b.ok ? "" : "tftpd-hpa delivered wrong or no bytes");
        continue;
      }
      ours_s.push_back(a.seconds);
      peer_s.push_back(b.seconds);
      // MB is 1e6 bytes: 8 MiB in 0.5 s gives 8388608 / 0.5 / 1e6 = 16.777 MB/s.
      ours_rate.push_back(o.size / a.seconds / 1e6);
      peer_rate.push_back(o.size / b.seconds / 1e6);
      // Above 1 means ours was faster in that pair.
      ratios.push_back(ours_rate.back() / peer_rate.back());
    }
    std::printf(
        "%-9s ours %8.3f MB/s (%.3f s)   tftpd-hpa %8.3f MB/s (%.3f s)   paired ratio %.3f\n",
        client.c_str(), median(ours_rate), median(ours_s), median(peer_rate), median(peer_s),
        median(ratios));
    if (o.loss > 0) {
      std::printf("%-9s seconds per run, ours:", client.c_str());
      for (double s : ours_s) std::printf(" %.2f", s);
      std::printf("; tftpd-hpa:");
      for (double s : peer_s) std::printf(" %.2f", s);
      std::printf("\n");
    }
    // Ratios from all clients are pooled, and the final line is their median.
    all_ratios.insert(all_ratios.end(), ratios.begin(), ratios.end());
  }
  if (failures) std::printf("%d runs without the image's bytes (left out)\n", failures);
  std::printf("ratio ours/tftpd-hpa: %.3f\n", median(all_ratios));
  // Exits with 1 when any run was left out.
  return failures ? 1 : 0;
}
