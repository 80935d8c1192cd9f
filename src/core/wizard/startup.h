// The start-up of a run: the socket layer, what the PC reports about itself,
// the random seed, the control classes and the embedded image, all into the
// session record.
#pragma once

#include <cstdint>

namespace zuv {

// Where init_session learns about the PC. Defaults to the net port; tests
// replace it to play PCs with many, no or only loopback addresses, or a socket
// layer that does not start.
struct StartupSource {
  int (*startup)();                                              // 0 or an error code
  int (*host_name)(char* out, int cap);                          // 0 or -1
  int (*lookup)(const char* name, std::uint32_t* out, int max);  // count or -1
  int (*interfaces)(std::uint32_t* out, int max);                // count or -1
};
extern const StartupSource kNetStartupSource;
void set_startup_source(const StartupSource* source);  // nullptr: the net port

// Prepares the session (socket layer, host name, local addresses, cleared
// digest, random seed, control classes, image). Ends the process with
// "Upgrade Failed: Winsock init error" when the socket layer does not start.
void init_session();

}  // namespace zuv
