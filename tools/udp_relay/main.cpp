// udp_relay: the fault relay as a command.
//
//   udp_relay --listen A.B.C.D[:PORT] --server A.B.C.D:PORT [--seed N]
//             [--drop P] [--drop-up P] [--drop-down P] [--dup P] [--reorder P]
//             [--delay MS] [--silent-after N] [--seconds S] [--log N]
//
// --drop, --dup, --reorder and --delay apply to both directions; the -up
// (client to server) and -down (server to client) forms to one. Prints
// "port N" once listening, then relays until SIGTERM/SIGINT or S seconds; at
// the end prints its counts and, with --log N, the first N datagrams of each
// direction.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "udp_relay.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

bool endpoint(const std::string& text, std::uint32_t* address, std::uint16_t* port,
              bool need_port) {
  auto colon = text.find(':');
  if (!zuv::relay::parse_address(text.substr(0, colon), address)) return false;
  if (colon == std::string::npos) {
    *port = 0;
    return !need_port;
  }
  long p = std::strtol(text.c_str() + colon + 1, nullptr, 10);
  if (p < 0 || p > 65535) return false;
  *port = static_cast<std::uint16_t>(p);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: udp_relay --listen ADDR[:PORT] --server ADDR:PORT [--seed N] [--drop P]\n"
               "       [--drop-up P] [--drop-down P] [--dup P] [--reorder P] [--delay MS]\n"
               "       [--silent-after N] [--seconds S] [--log N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zuv::relay::Config c;
  bool have_listen = false, have_server = false;
  double seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string v = argv[++i];
    double d = std::atof(v.c_str());
    if (a == "--listen")
      have_listen = endpoint(v, &c.listen_address, &c.listen_port, false);
    else if (a == "--server")
      have_server = endpoint(v, &c.server_address, &c.server_port, true);
    else if (a == "--seed")
      c.seed = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (a == "--drop")
      c.to_server.drop = c.to_client.drop = d;
    else if (a == "--drop-up")
      c.to_server.drop = d;
    else if (a == "--drop-down")
      c.to_client.drop = d;
    else if (a == "--dup")
      c.to_server.duplicate = c.to_client.duplicate = d;
    else if (a == "--reorder")
      c.to_server.reorder = c.to_client.reorder = d;
    else if (a == "--delay")
      c.to_server.delay_ms = c.to_client.delay_ms = static_cast<std::uint32_t>(d);
    else if (a == "--silent-after")
      c.silent_after = std::strtol(v.c_str(), nullptr, 10);
    else if (a == "--seconds")
      seconds = d;
    else if (a == "--log")
      c.capture = std::atoi(v.c_str());
    else
      return usage();
  }
  if (!have_listen || !have_server) return usage();
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  zuv::relay::UdpRelay relay;
  if (!relay.start(c)) {
    std::fprintf(stderr, "udp_relay: %s\n", relay.error().c_str());
    return 1;
  }
  std::printf("port %u\n", relay.port());
  std::fflush(stdout);
  for (long ms = 0; !g_stop && (seconds <= 0 || ms < seconds * 1000); ms += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  relay.stop();
  zuv::relay::Stats s = relay.stats();
  std::printf(
      "from_client %ld from_server %ld dropped %ld duplicated %ld reordered %ld silenced %ld\n",
      s.from_client, s.from_server, s.dropped, s.duplicated, s.reordered, s.silenced);
  for (const auto& cap : relay.captured())
    std::printf("%s %u %s\n", cap.to_server ? "up" : "down", cap.source_port,
                zuv::relay::describe_tftp(cap.bytes).c_str());
  return 0;
}
