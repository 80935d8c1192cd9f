#include "core/wizard/startup.h"

#include <cstring>

#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"
#include "port/net.h"
#include "port/system.h"
#include "port/windowing.h"

namespace zuv {

namespace {

const StartupSource* g_startup_source = &kNetStartupSource;

bool is_loopback(std::uint32_t address) { return (address >> 24) == 127; }

// Fills local_addresses from the host-name lookup. On hosts where that lookup
// yields only loopback addresses (the usual case on Linux), the interfaces'
// own addresses are taken instead: a loopback address is no use for talking to
// a device on the LAN.
void fill_local_addresses(const StartupSource& source) {
  std::uint32_t found[kMaxLocalAddresses] = {};
  int count = source.lookup(g_session.host_name, found, kMaxLocalAddresses);
  bool only_loopback = count > 0;
  for (int i = 0; i < count; ++i)
    if (!is_loopback(found[i])) only_loopback = false;
  if (only_loopback && source.interfaces) {
    std::uint32_t interfaces[kMaxLocalAddresses] = {};
    int n = source.interfaces(interfaces, kMaxLocalAddresses);
    if (n > 0) {
      std::memcpy(found, interfaces, sizeof found);
      count = n;
    }
  }
  for (std::uint32_t& entry : g_session.local_addresses) entry = 0;
  if (count > kMaxLocalAddresses) count = kMaxLocalAddresses;
  for (int i = 0; i < count; ++i) {
    trace("Client IP = %x\n", found[i]);
    g_session.local_addresses[i] = found[i];
  }
}

}  // namespace

const StartupSource kNetStartupSource = {net_startup, net_host_name, net_lookup_ipv4,
                                         net_interface_ipv4};

void set_startup_source(const StartupSource* source) {
  g_startup_source = source ? source : &kNetStartupSource;
}

void init_session() {
  const StartupSource& source = *g_startup_source;
  if (source.startup() != 0) fail_and_exit("Upgrade Failed: Winsock init error");
  if (source.host_name(g_session.host_name, 127) != 0) g_session.host_name[0] = '\0';
  fill_local_addresses(source);
  std::memset(&g_session.digest, 0, sizeof g_session.digest);
  g_session.chosen_local_address = g_session.local_addresses[0];
  random_seed(sys_clock_ms());
  win_register_controls();
  load_firmware_image();
  identify_product();
}

}  // namespace zuv
