// The request side of the read-only TFTP server: binds from port 69 upward,
// optionally joins the recovery group, and waits under the waiting dialog for
// a read request naming exactly the transfer file.
#include "core/tftp/tftp_listener.h"

#include <cstdlib>

#include "core/common/dotted_quad.h"
#include "core/session/session.h"
#include "core/tftp/tftp_packets.h"
#include "core/tftp/tftp_poll.h"
#include "core/tftp/upload_session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"
#include "port/system.h"

namespace zuv {

namespace {

constexpr std::uint16_t kFirstListenerPort = 69;
constexpr int kListenerBindTries = 100;

struct TftpListener {
  std::uint32_t local_address;
  std::uint16_t port;
  NetSocket socket;
  unsigned char receive_buffer[kTftpPacketSize];
  std::uint32_t destination_override;
};

// Handles one received datagram. Returns only when it was not the awaited
// read request; an accepted request never comes back.
void handle_datagram(TftpListener& l, int length, std::uint32_t source_address,
                     std::uint16_t source_port) {
  char name[kTftpPacketSize];
  switch (judge_request(l.receive_buffer, length, g_session.transfer_file_name, name)) {
    case ListenerVerdict::Serve:
      win_destroy(g_session.waiting_dialog);
      run_upload_session(l.socket, l.destination_override, l.local_address, l.port, source_address,
                         source_port, name, rrq_carries_options(l.receive_buffer, length));
    case ListenerVerdict::BadName: trace("+++ Bad TFTP RRQ filename %s\n", name); return;
    case ListenerVerdict::WriteRequest: trace("TFTP Rx WRQ?\n"); return;
    case ListenerVerdict::Data: trace("TFTP Rx Data?\n"); return;
    case ListenerVerdict::Ack: trace("TFTP Rx ACK?\n"); return;
    case ListenerVerdict::Error: trace("TFTP Rx Error?\n"); return;
    case ListenerVerdict::Ignore: return;
  }
}

int listener_thread(void* arg) {
  TftpListener& l = *static_cast<TftpListener*>(arg);
  DialogHandle dialog = open_waiting_dialog();
  net_set_nonblocking(l.socket);

  int bar = 0;
  PollClock poll;
  poll.start();
  for (;;) {
    std::uint32_t source_address = 0;
    std::uint16_t source_port = 0;
    int length = receive_datagram(l.socket, l.receive_buffer, &source_address, &source_port);
    if (length > 0) {
      handle_datagram(l, length, source_address, source_port);
      continue;
    }
    if (!poll.wait(l.socket)) continue;
    bar = bar >= kWaitingBarMax - 1 ? 0 : bar + 1;
    set_progress_position(dialog, bar);
    pump_dialog_messages(dialog, false);
  }
}

}  // namespace

std::uint16_t start_tftp_listener(std::uint32_t local_address, const char* group) {
  auto* l = static_cast<TftpListener*>(std::calloc(1, sizeof(TftpListener)));
  if (!l) fail_and_exit("Upgrade Failed: Can't malloc for TFTP listener");
  l->socket = net_open_udp();
  if (l->socket == kNoSocket) fail_and_exit("Upgrade Failed: Can't create TFTP listener socket");

  std::uint32_t group_address = 0;
  bool join = group != nullptr && parse_dotted_quad(group, &group_address) == 0;
  // Linux gives group datagrams only to sockets bound to the wildcard address.
  // A joined listener therefore binds the wildcard at its port, which still
  // takes the datagrams to the local address there; the port search is the
  // same.
  std::uint32_t bind_address = group != nullptr ? 0 : local_address;

  std::uint16_t port = 0;
  for (int i = 0; i < kListenerBindTries; ++i) {
    auto candidate = static_cast<std::uint16_t>(kFirstListenerPort + i);
    if (net_bind(l->socket, bind_address, candidate) == 0) {
      port = candidate;
      break;
    }
  }
  if (port == 0) fail_and_exit("Upgrade Failed: Can't bind TFTP listener socket");

  if (group != nullptr) {
    // Group sends leave by the local address's interface, not the route's.
    if (!join || net_join_group(l->socket, group_address, local_address) != 0 ||
        net_set_multicast_interface(l->socket, local_address) != 0) {
      plain_message_box(nullptr, "setsockopt", "Error");
      net_close(l->socket);
      std::free(l);
      return 0;
    }
    l->destination_override = group_address;
  } else {
    l->destination_override = 0;
  }
  l->local_address = local_address;
  l->port = port;
  SysThread* thread = sys_thread_start(listener_thread, l);
  if (!thread) fail_and_exit("Upgrade Failed: Can't create TFTP listener thread");
  sys_thread_release(thread);
  return port;
}

}  // namespace zuv
