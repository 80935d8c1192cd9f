// Net port on POSIX sockets (Linux).
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "port/net.h"

namespace zuv {

namespace {

sockaddr_in make_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// A NetSocket holds the descriptor itself, so the narrowing cast gives it back.
int fd(NetSocket s) { return static_cast<int>(s); }

}  // namespace

// POSIX sockets need no library start-up, so this always reports success.
int net_startup() { return 0; }

NetSocket net_open_tcp() {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return s < 0 ? kNoSocket : s;
}

NetSocket net_open_udp() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return s < 0 ? kNoSocket : s;
}

int net_bind(NetSocket s, std::uint32_t local_address, std::uint16_t port) {
  sockaddr_in sa = make_address(local_address, port);
  return ::bind(fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int net_set_reuse_address(NetSocket s) {
  int on = 1;
  return ::setsockopt(fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : -1;
}

int net_connect(NetSocket s, std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa = make_address(address, port);
  int r;
  // A connect interrupted by a signal is issued again.
  do {
    r = ::connect(fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

int net_send(NetSocket s, const void* data, int len) {
  if (len < 0) return -1;
  // MSG_NOSIGNAL makes a send on a connection the peer has closed fail with EPIPE instead of
  // raising SIGPIPE, whose default action ends the process.
  ssize_t n = ::send(fd(s), data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
  return n < 0 ? -1 : static_cast<int>(n);
}

int net_send_to(NetSocket s, const void* data, int len, std::uint32_t address, std::uint16_t port) {
  if (len < 0) return -1;
  sockaddr_in sa = make_address(address, port);
  ssize_t n = ::sendto(fd(s), data, static_cast<std::size_t>(len), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<int>(n);
}

int net_recv(NetSocket s, void* buf, int cap) {
  if (cap <= 0) return -1;
  ssize_t n;
  do {
    n = ::recv(fd(s), buf, static_cast<std::size_t>(cap), 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

int net_recv_from(NetSocket s, void* buf, int cap, std::uint32_t* source_address,
                  std::uint16_t* source_port, int* datagram_length) {
  // A cap of zero is accepted: the datagram is taken off the queue and only its source and real
  // length are reported.
  if (cap < 0) return -1;
  sockaddr_in sa{};
  iovec iov{buf, static_cast<std::size_t>(cap)};
  msghdr msg{};
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // MSG_TRUNC makes the kernel report the datagram's real length even when it
  // did not fit; without it a long datagram looks exactly cap bytes long.
  ssize_t n;
  do {
    n = ::recvmsg(fd(s), &msg, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (source_address) *source_address = ntohl(sa.sin_addr.s_addr);
  if (source_port) *source_port = ntohs(sa.sin_port);
  if (datagram_length) *datagram_length = static_cast<int>(n);
  // The return is what landed in buf, while datagram_length keeps the full size; a 1500-byte
  // datagram with cap 512 returns 512 and reports 1500, and the rest of the datagram is lost.
  return n > cap ? cap : static_cast<int>(n);
}

int net_set_nonblocking(NetSocket s) {
  // The current flags are read first so that adding O_NONBLOCK leaves the other file status flags
  // as they were.
  int flags = ::fcntl(fd(s), F_GETFL, 0);
  if (flags < 0) return -1;
  return ::fcntl(fd(s), F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int net_join_group(NetSocket s, std::uint32_t group, std::uint32_t interface_address) {
  ip_mreq mreq{};
  mreq.imr_multiaddr.s_addr = htonl(group);
  // An interface address of zero (INADDR_ANY) lets the kernel choose the interface for the
  // membership.
  mreq.imr_interface.s_addr = htonl(interface_address);
  return ::setsockopt(fd(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) == 0 ? 0 : -1;
}

int net_set_multicast_interface(NetSocket s, std::uint32_t interface_address) {
  in_addr a{};
  a.s_addr = htonl(interface_address);
  return ::setsockopt(fd(s), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0 ? 0 : -1;
}

int net_local_endpoint(NetSocket s, std::uint32_t* address, std::uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  if (address) *address = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return 0;
}

// Gives errno, so it has to be read right after the failing call, before another call can change
// it.
int net_last_error() { return errno; }

// Stops only the receive direction; sending on the socket stays possible.
int net_shutdown_receive(NetSocket s) { return ::shutdown(fd(s), SHUT_RD) == 0 ? 0 : -1; }

// kNoSocket is skipped, so the result of a failed open can be passed here.
void net_close(NetSocket s) {
  if (s != kNoSocket) ::close(fd(s));
}

int net_host_name(char* out, int cap) {
  if (cap <= 0) return -1;
  if (::gethostname(out, static_cast<std::size_t>(cap)) != 0) {
    out[0] = '\0';
    return -1;
  }
  // gethostname may leave the buffer unterminated when the name is longer than cap, so the last
  // byte is forced to end the string.
  out[cap - 1] = '\0';
  return 0;
}

int net_lookup_ipv4(const char* name, std::uint32_t* out, int max) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // With the socket type fixed, each address comes back once rather than once per socket type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  // -1 means the lookup failed; a successful lookup with max 0 returns 0.
  if (::getaddrinfo(name, nullptr, &hints, &result) != 0) return -1;
  int count = 0;
  for (addrinfo* p = result; p && count < max; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    auto* sa = reinterpret_cast<sockaddr_in*>(p->ai_addr);
    out[count++] = ntohl(sa->sin_addr.s_addr);
  }
  ::freeaddrinfo(result);
  return count;
}

// Writes at most max addresses of interfaces that are up and not loopback, in the order getifaddrs
// lists them, and returns how many were written.
int net_interface_ipv4(std::uint32_t* out, int max) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return -1;
  int count = 0;
  for (ifaddrs* p = list; p && count < max; p = p->ifa_next) {
    // Some entries carry no address at all, so ifa_addr is checked before its family.
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    if (!(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK)) continue;
    auto* sa = reinterpret_cast<sockaddr_in*>(p->ifa_addr);
    out[count++] = ntohl(sa->sin_addr.s_addr);
  }
  ::freeifaddrs(list);
  return count;
}

}  // namespace zuv
