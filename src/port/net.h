// Net port: IPv4 TCP and UDP sockets over host-order addresses.
//
// Addresses are 32-bit unsigned integers in host order, the first number of
// the dotted form being the most significant byte; ports are host-order 16-bit
// values. Conversion to network order happens only inside the implementation.
// An address of 0 means "any local address" wherever a local address is asked.
//
// Implementations: src/platform/posix (Linux), later src/platform/win32.
// Every function may be called from any thread; a socket is used by one thread
// at a time (the core hands sockets over by sequence). Nothing here throws.
// Failures return -1 (or kNoSocket); net_last_error() then tells the
// platform's own error code for the calling thread.
#pragma once

#include <cstdint>

namespace zuv {

using NetSocket = std::intptr_t;
inline constexpr NetSocket kNoSocket = -1;

// Starts the socket layer where the platform needs it (version 2.2 is asked
// for). Call once, before any other function here. Returns 0 on success, else
// the platform's error code. Never blocks for long. POSIX needs no start and
// always returns 0.
int net_startup();

// Opens a blocking IPv4 socket. The caller owns it and closes it with
// net_close. Returns kNoSocket on failure.
NetSocket net_open_tcp();
NetSocket net_open_udp();

// Binds to the local address (0: any) and port. No address-reuse option is
// set unless net_set_reuse_address was called first. 0 on success, -1 on
// failure (port busy, address not local, ...).
int net_bind(NetSocket s, std::uint32_t local_address, std::uint16_t port);

// Lets a later bind share the port with other sockets that ask the same
// (SO_REUSEADDR). 0 on success, -1 on failure.
int net_set_reuse_address(NetSocket s);

// Connects a TCP socket. Blocks until connected or until the system's own
// connect time-out. 0 on success, -1 on failure.
int net_connect(NetSocket s, std::uint32_t address, std::uint16_t port);

// Sends bytes on a connected socket with one send call. Returns the count
// sent (possibly fewer than len), or -1. Blocks while a blocking socket's send
// buffer is full. Never raises a signal when the peer has gone.
int net_send(NetSocket s, const void* data, int len);

// Sends one datagram. Returns the count sent (len when whole) or -1.
int net_send_to(NetSocket s, const void* data, int len, std::uint32_t address, std::uint16_t port);

// Receives into buf, at most cap bytes. Returns >0 bytes, 0 when the peer
// closed the connection, -1 on error (or nothing pending on a non-blocking
// socket). Blocks on a blocking socket until data, close or error.
int net_recv(NetSocket s, void* buf, int cap);

// Takes one datagram. Stores at most cap bytes, its source address and port
// (host order), and its real length in *datagram_length, which exceeds cap
// when the datagram did not fit (the rest is lost; the datagram is consumed
// either way). Returns the number of bytes stored, or -1 when nothing was
// taken (nothing pending on a non-blocking socket, or an error). A datagram of
// zero bytes returns 0 with *datagram_length 0.
int net_recv_from(NetSocket s, void* buf, int cap, std::uint32_t* source_address,
                  std::uint16_t* source_port, int* datagram_length);

// Makes the socket non-blocking. 0 on success, -1 on failure.
int net_set_nonblocking(NetSocket s);

// Joins the IPv4 multicast group on the interface whose address is
// interface_address (0: the system's choice). 0 on success, -1 on failure.
int net_join_group(NetSocket s, std::uint32_t group, std::uint32_t interface_address);

// Sends datagrams to multicast groups out of the interface whose address is
// interface_address. 0 on success, -1 on failure.
int net_set_multicast_interface(NetSocket s, std::uint32_t interface_address);

// The local address and port a socket is bound to. 0 on success, -1 on failure.
int net_local_endpoint(NetSocket s, std::uint32_t* address, std::uint16_t* port);

// The platform's last socket error code for the calling thread, as a signed
// decimal value (errno on POSIX, WSAGetLastError on Windows).
int net_last_error();

// Shuts down the receiving direction. 0 on success, -1 on failure.
int net_shutdown_receive(NetSocket s);

// Closes the socket. kNoSocket is ignored.
void net_close(NetSocket s);

// Writes the PC's host name into out (cut at cap - 1 characters, always
// ended by a zero byte when cap > 0). 0 on success, -1 on failure.
int net_host_name(char* out, int cap);

// Looks up the IPv4 addresses of a host name, in the resolver's order, at most
// max. Returns the count stored, or -1 when the lookup failed. May block for
// the resolver's time.
int net_lookup_ipv4(const char* name, std::uint32_t* out, int max);

// The IPv4 addresses of the PC's interfaces that are up, loopback left out, in
// the system's order, at most max. Returns the count stored, or -1.
int net_interface_ipv4(std::uint32_t* out, int max);

}  // namespace zuv
