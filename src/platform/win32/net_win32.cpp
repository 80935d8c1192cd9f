// Net port on Winsock 2.2 (Windows).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mstcpip.h>

#include <cstring>
#include <memory>

#include "port/net.h"

namespace zuv {

namespace {

#ifndef SIO_UDP_CONNRESET
// Not in every edition of the headers; the value is the system's.
constexpr DWORD SIO_UDP_CONNRESET = _WSAIOW(IOC_VENDOR, 12);
#endif

// A NetSocket carries the Winsock SOCKET handle; the cast gives it back.
SOCKET sock(NetSocket s) { return static_cast<SOCKET>(s); }

sockaddr_in make_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// The largest datagram IPv4 carries fits here. Winsock fails a receive whose
// datagram is longer than the buffer (WSAEMSGSIZE) without telling its length,
// so every datagram is taken whole into this buffer first.
constexpr int kDatagramBufferSize = 65536;

// A receive after sending to a closed port may fail with WSAECONNRESET (the
// ICMP "port unreachable" of an earlier send); no datagram is taken then.
// Sockets have that report switched off, and these retries cover a system
// that ignores the switch.
constexpr int kResetRetries = 16;

}  // namespace

// Returns the Winsock error code, not -1, when start-up fails; every other call here needs this to
// have succeeded first.
int net_startup() {
  WSADATA data{};
  int r = ::WSAStartup(MAKEWORD(2, 2), &data);
  if (r != 0) return r;
  // When version 2.2 is not granted, the start-up is undone and WSAVERNOTSUPPORTED is reported.
  if (data.wVersion != MAKEWORD(2, 2)) {
    ::WSACleanup();
    return WSAVERNOTSUPPORTED;
  }
  return 0;
}

NetSocket net_open_tcp() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<NetSocket>(s);
}

NetSocket net_open_udp() {
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // No WSAECONNRESET on receives for the ICMP answers to earlier sends.
  BOOL report = FALSE;
  DWORD returned = 0;
  // The last error is saved and put back so that a failing WSAIoctl, whose result is ignored,
  // cannot change what net_last_error reports.
  int saved = ::WSAGetLastError();
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
  ::WSASetLastError(saved);
  return static_cast<NetSocket>(s);
}

int net_bind(NetSocket s, std::uint32_t local_address, std::uint16_t port) {
  sockaddr_in sa = make_address(local_address, port);
  return ::bind(sock(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int net_set_reuse_address(NetSocket s) {
  BOOL on = TRUE;
  // Winsock takes the option value as a char pointer, hence the cast.
  return ::setsockopt(sock(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0
             ? 0
             : -1;
}

int net_connect(NetSocket s, std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa = make_address(address, port);
  // Winsock has no signal interruptions, so unlike the POSIX port there is no retry loop.
  return ::connect(sock(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int net_send(NetSocket s, const void* data, int len) {
  if (len < 0) return -1;
  // Winsock raises no signal on a broken connection, so no flag is passed.
  int n = ::send(sock(s), static_cast<const char*>(data), len, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int net_send_to(NetSocket s, const void* data, int len, std::uint32_t address, std::uint16_t port) {
  if (len < 0) return -1;
  sockaddr_in sa = make_address(address, port);
  int n = ::sendto(sock(s), static_cast<const char*>(data), len, 0,
                   reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n == SOCKET_ERROR ? -1 : n;
}

int net_recv(NetSocket s, void* buf, int cap) {
  if (cap <= 0) return -1;
  int n = ::recv(sock(s), static_cast<char*>(buf), cap, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int net_recv_from(NetSocket s, void* buf, int cap, std::uint32_t* source_address,
                  std::uint16_t* source_port, int* datagram_length) {
  // As on POSIX, a cap of zero consumes the datagram and only reports its source and length.
  if (cap < 0) return -1;
  // One buffer per thread, made at the thread's first receive.
  thread_local std::unique_ptr<char[]> whole;
  // The allocation does not throw; when it fails, the error is set to WSAENOBUFS so net_last_error
  // explains the -1.
  if (!whole) whole.reset(new (std::nothrow) char[kDatagramBufferSize]);
  if (!whole) {
    ::WSASetLastError(WSAENOBUFS);
    return -1;
  }
  sockaddr_in sa{};
  int n = SOCKET_ERROR;
  // The loop runs at most kResetRetries + 1 receives, 17 in all, and stops at the first success or
  // at any error other than WSAECONNRESET.
  for (int i = 0; i <= kResetRetries; ++i) {
    // recvfrom overwrites sa_len, so it is reset before each try.
    int sa_len = sizeof sa;
    n = ::recvfrom(sock(s), whole.get(), kDatagramBufferSize, 0, reinterpret_cast<sockaddr*>(&sa),
                   &sa_len);
    if (n != SOCKET_ERROR || ::WSAGetLastError() != WSAECONNRESET) break;
  }
  if (n == SOCKET_ERROR) return -1;
  // Truncation matches the POSIX port: a 1500-byte datagram with cap 512 copies 512 bytes, returns
  // 512 and reports 1500 in datagram_length.
  int stored = n > cap ? cap : n;
  // An empty datagram or a cap of zero copies nothing.
  if (stored > 0) std::memcpy(buf, whole.get(), static_cast<std::size_t>(stored));
  if (source_address) *source_address = ntohl(sa.sin_addr.s_addr);
  if (source_port) *source_port = ntohs(sa.sin_port);
  if (datagram_length) *datagram_length = n;
  return stored;
}

int net_set_nonblocking(NetSocket s) {
  // A non-zero FIONBIO argument turns non-blocking mode on.
  u_long on = 1;
  return ::ioctlsocket(sock(s), FIONBIO, &on) == 0 ? 0 : -1;
}

int net_join_group(NetSocket s, std::uint32_t group, std::uint32_t interface_address) {
  ip_mreq mreq{};
  mreq.imr_multiaddr.s_addr = htonl(group);
  mreq.imr_interface.s_addr = htonl(interface_address);
  return ::setsockopt(sock(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&mreq),
                      sizeof mreq) == 0
             ? 0
             : -1;
}

int net_set_multicast_interface(NetSocket s, std::uint32_t interface_address) {
  in_addr a{};
  a.s_addr = htonl(interface_address);
  return ::setsockopt(sock(s), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&a),
                      sizeof a) == 0
             ? 0
             : -1;
}

int net_local_endpoint(NetSocket s, std::uint32_t* address, std::uint16_t* port) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(sock(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  if (address) *address = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return 0;
}

// Gives the thread's last Winsock error, so it has to be read before another Winsock call can
// replace it.
int net_last_error() { return ::WSAGetLastError(); }

// SD_RECEIVE stops only receiving; sends stay possible.
int net_shutdown_receive(NetSocket s) { return ::shutdown(sock(s), SD_RECEIVE) == 0 ? 0 : -1; }

void net_close(NetSocket s) {
  if (s != kNoSocket) ::closesocket(sock(s));
}

int net_host_name(char* out, int cap) {
  if (cap <= 0) return -1;
  // Winsock refuses a buffer shorter than the name; take it whole, then cut.
  char name[256] = {};
  if (::gethostname(name, sizeof name) != 0) {
    out[0] = '\0';
    return -1;
  }
  // The last byte is forced to zero so that strlen stops inside the buffer.
  name[sizeof name - 1] = '\0';
  std::size_t n = std::strlen(name);
  // The name is cut to cap - 1 characters; a 12-character name with cap 8 gives 7 characters and
  // the terminator, and cap 1 gives an empty string.
  if (n > static_cast<std::size_t>(cap - 1)) n = static_cast<std::size_t>(cap - 1);
  std::memcpy(out, name, n);
  out[n] = '\0';
  return 0;
}

int net_lookup_ipv4(const char* name, std::uint32_t* out, int max) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // As on POSIX, fixing the socket type returns each address only once.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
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

int net_interface_ipv4(std::uint32_t* out, int max) {
  // Skipping anycast, multicast, DNS server and friendly-name data keeps the returned list
  // smaller.
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                      GAA_FLAG_SKIP_FRIENDLY_NAME;
  // On ERROR_BUFFER_OVERFLOW the call writes the needed size into size, so the next try allocates
  // that much.
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG r = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the size query and the call: a few tries.
  for (int attempt = 0; attempt < 4 && r == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.reset(new (std::nothrow) unsigned char[size]);
    if (!buffer) return -1;
    r = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                               reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  // ERROR_NO_DATA means there are no IPv4 adapters, which is reported as zero addresses rather
  // than as a failure.
  if (r == ERROR_NO_DATA) return 0;
  if (r != NO_ERROR) return -1;
  int count = 0;
  // Both loops stop as soon as max addresses are written, so out is never overrun.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a && count < max;
       a = a->Next) {
    // Adapters that are not up, and the software loopback adapter, are skipped.
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* u = a->FirstUnicastAddress; u && count < max; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa || sa->sa_family != AF_INET) continue;
      std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
      if ((address >> 24) == 127) continue;
      out[count++] = address;
    }
  }
  return count;
}

}  // namespace zuv
