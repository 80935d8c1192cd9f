#include "core/recovery/recovery_link.h"

#include <cstring>

#include "core/common/text.h"
#include "core/recovery/recovery_packets.h"
#include "core/session/session.h"
#include "core/ui/failure.h"
#include "port/net.h"
#include "port/system.h"

namespace zuv {

namespace {

constexpr int kSendAttempts = 5;
constexpr int kReceiveTries = 5;
constexpr std::uint32_t kTryWaitMs = 500;
constexpr int kMaxDatagramsPerTry = 4096;
constexpr const char kMagic[4] = {'R', 'E', 'C', 'M'};

// A plain box "<text> Error: <code>" with the caption "Error".
void setup_failed(const char* text, int code) {
  char message[96];
  format_text(message, sizeof message, "%s Error: %d", text, code);
  plain_message_box(nullptr, message, "Error");
}

// Creates, binds and joins the one recovery socket. 1 when it is ready.
int set_up_socket(std::uint32_t local_address) {
  RecoverySocket& rs = g_session.recovery_socket;
  NetSocket s = net_open_udp();
  if (s == kNoSocket) {
    setup_failed("Allocating socket failed!", net_last_error());
    return 0;
  }
  const char* failure = nullptr;
  if (net_set_nonblocking(s) != 0) {
    failure = "Set socket Non-blocking failed!";
  } else if (net_bind(s, local_address, kRecoveryLocalPort) != 0) {
    failure = "Binding socket failed!";
  } else if (net_join_group(s, kRecoveryGroup, local_address) != 0) {
    failure = "setsockopt failed!";
  } else if (local_address != 0 && net_set_multicast_interface(s, local_address) != 0) {
    // Group datagrams leave by the interface of the local address, not by the
    // interface of the multicast route, so that a PC with several interfaces
    // reaches the subnet that the user chose. Linux already sends a bound
    // socket's group datagrams out of its address's interface; Winsock is
    // known to follow the route unless told.
    failure = "setsockopt failed!";
  }
  if (failure) {
    int code = net_last_error();
    net_close(s);
    setup_failed(failure, code);
    return 0;
  }
  rs.socket = s;
  rs.open = 1;
  return 1;
}

// One receive try: takes the pending datagrams until a reply of exactly 100
// bytes, now in *reply, gives 1, or none is left (0). Stray datagrams of
// other sizes, however many are waiting, cannot hide a reply behind them. A
// flood that never lets the socket run dry ends the try after a bound far
// above what a socket's receive buffer holds.
int take_reply(RecoveryReply* reply) {
  RecoverySocket& rs = g_session.recovery_socket;
  for (int taken = 0; taken < kMaxDatagramsPerTry; ++taken) {
    RecoveryReply incoming;
    std::uint32_t source = 0;
    std::uint16_t source_port = 0;
    int length = -1;
    int stored = net_recv_from(rs.socket, incoming.bytes, static_cast<int>(sizeof incoming.bytes),
                               &source, &source_port, &length);
    if (stored < 0) return 0;
    rs.sender_address = source;
    rs.sender_port = source_port;
    if (accept_recovery_datagram(incoming.bytes, stored, length, reply)) return 1;
  }
  return 0;
}

}  // namespace

int recovery_exchange(std::uint32_t destination, const RecoveryPacket* packet, RecoveryReply* reply,
                      std::uint32_t local_address) {
  RecoverySocket& rs = g_session.recovery_socket;
  if (!rs.open && !set_up_socket(local_address)) return 0;

  RecoveryPacket wire = *packet;
  std::memcpy(wire.bytes + kPacketMagicOffset, kMagic, sizeof kMagic);

  rs.destination_address = destination != 0 ? destination : kRecoveryGroup;
  rs.destination_port = kRecoveryDevicePort;
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    int sent = net_send_to(rs.socket, wire.bytes, static_cast<int>(sizeof wire.bytes),
                           rs.destination_address, rs.destination_port);
    if (sent != static_cast<int>(sizeof wire.bytes)) {
      plain_message_box(nullptr, "Sending error", "error");
      continue;
    }
    for (int attempt_try = 0; attempt_try < kReceiveTries; ++attempt_try) {
      sys_sleep_ms(kTryWaitMs);
      if (take_reply(reply)) return 1;
    }
  }
  return 0;
}

void recovery_close() {
  RecoverySocket& rs = g_session.recovery_socket;
  if (!rs.open) return;
  net_shutdown_receive(rs.socket);
  net_close(rs.socket);
  rs.socket = kNoSocket;
  rs.open = 0;
}

}  // namespace zuv
