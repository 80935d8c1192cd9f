// TEST-ONLY STAND-IN for the device query, linked into the TFTP tests only
// while the program has no device query of its own. It answers the way a
// scripted device would: with the software version named by
// ZUV_STANDIN_DEVICE_VERSION (the page read refreshes DeviceInfo), or with
// nothing when the variable is unset. Every call is reported on stderr as
// "query LOCAL BASEPORT DEVICE PORT PATH LIMIT AT_MS".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/session/session.h"
#include "port/system.h"

namespace zuv {

int query_device(ProgramInstance, std::uint32_t local_address, std::uint16_t base_local_port,
                 std::uint32_t device_address, std::uint16_t device_port, const char* path,
                 char* page_buffer, int receive_limit) {
  char line[512];
  int n = std::snprintf(line, sizeof line, "query %x %u %x %u %s %d %u\n",
                        static_cast<unsigned>(local_address), static_cast<unsigned>(base_local_port),
                        static_cast<unsigned>(device_address), static_cast<unsigned>(device_port),
                        path, receive_limit, static_cast<unsigned>(sys_clock_ms()));
  ssize_t ignored = ::write(2, line, static_cast<std::size_t>(n));
  (void)ignored;
  const char* version = std::getenv("ZUV_STANDIN_DEVICE_VERSION");
  if (!version) return 0;
  copy_text(g_session.device_info.software_version, version);
  return format_text(page_buffer, static_cast<std::size_t>(receive_limit) + 1,
                     "<html>Software Version %s</html>", version) > 0
             ? static_cast<int>(std::strlen(page_buffer))
             : 0;
}

}  // namespace zuv
