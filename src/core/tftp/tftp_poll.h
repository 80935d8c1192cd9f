// The 1 ms poll of the TFTP listener and the upload session, on the system
// clock, and the receive of one datagram into the packet buffer.
#pragma once

#include <cstdint>

#include "port/net.h"

namespace zuv {

inline constexpr std::uint32_t kTftpPollMicroseconds = 1000;

// Waits until the socket is readable or the rest of the current poll's
// millisecond has passed.
class PollClock {
 public:
  // A new poll begins now.
  void start();
  // True when the poll's millisecond is over (the caller counts it and a new
  // poll begins), false when a datagram is waiting before that.
  bool wait(NetSocket socket);

 private:
  std::uint64_t deadline_us_ = 0;
};

// Receives one datagram into buffer (kTftpPacketSize bytes). Returns the
// number of bytes that arrived and are stored (cut at the buffer), or -1
// when nothing was taken.
int receive_datagram(NetSocket socket, unsigned char* buffer, std::uint32_t* source_address,
                     std::uint16_t* source_port);

}  // namespace zuv
