// The 1 ms poll of the TFTP listener and the upload session.
#include "core/tftp/tftp_poll.h"

#include "core/tftp/tftp_packets.h"
#include "port/system.h"

namespace zuv {

void PollClock::start() { deadline_us_ = sys_clock_us() + kTftpPollMicroseconds; }

bool PollClock::wait(NetSocket socket) {
  std::uint64_t now = sys_clock_us();
  if (now < deadline_us_) {
    auto left = static_cast<std::uint32_t>(deadline_us_ - now);
    int r = sys_wait_readable(socket, left);
    if (r == 1) return false;
    if (r < 0) sys_sleep_ms(1);
  }
  start();
  return true;
}

int receive_datagram(NetSocket socket, unsigned char* buffer, std::uint32_t* source_address,
                     std::uint16_t* source_port) {
  int real_length = 0;
  int stored =
      net_recv_from(socket, buffer, kTftpPacketSize, source_address, source_port, &real_length);
  if (stored < 0) return -1;
  // A datagram longer than the buffer is cut; what arrived beyond it is lost
  // and never read. The stored count is what may be looked at.
  return stored;
}

}  // namespace zuv
