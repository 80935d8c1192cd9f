// The read-only TFTP server as the rest of the program sees it.
#pragma once

#include <cstdint>

#include "port/net.h"

namespace zuv {

inline constexpr const char* kRecoveryGroupText = "234.4.8.10";

// Binds a UDP socket on local_address from port 69 upward (100 tries), joins
// the multicast group when group is not nullptr, starts the listener thread
// and returns the bound port. Returns 0 when joining the group failed (after
// its "setsockopt" box; no thread runs then). Other failures end the process.
std::uint16_t start_tftp_listener(std::uint32_t local_address, const char* group);

// Serves the image to the client whose read request was accepted, waits for
// the device to restart, verifies it and ends the process. Never returns.
// The transfer opens with the option acknowledgement (tsize and timeout)
// when the request carried options (offer_options); a client that asked for
// none gets block 1 at once, as RFC 2347 has it, since such a client does not
// expect an option acknowledgement and may not answer one.
[[noreturn]] void run_upload_session(NetSocket socket, std::uint32_t destination_override,
                                     std::uint32_t local_address, std::uint16_t listener_port,
                                     std::uint32_t client_address, std::uint16_t client_port,
                                     const char* file_name, bool offer_options);

}  // namespace zuv
