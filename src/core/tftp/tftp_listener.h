// The TFTP listener, the request side of the read-only TFTP server: where the
// wizard starts the server, in recovery mode on the recovery group.
#pragma once

#include <cstdint>

namespace zuv {

// Binds a UDP socket on local_address from port 69 upward (100 tries), joins
// the multicast group whose dotted text group is (the recovery group, see
// kRecoveryGroup) when group is not nullptr, starts the listener thread
// and returns the bound port. Returns 0 when joining the group failed (after
// its "setsockopt" box; no thread runs then). Other failures end the process.
std::uint16_t start_tftp_listener(std::uint32_t local_address, const char* group);

}  // namespace zuv
