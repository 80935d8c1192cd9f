// The upload session: serves the image to the client whose read request the
// listener accepted, waits for the device to write it and restart, verifies
// the device and ends the run.
#pragma once

#include <cstdint>

#include "port/net.h"

namespace zuv {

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
