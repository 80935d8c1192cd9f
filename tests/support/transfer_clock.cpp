#include "support/transfer_clock.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ui/trace.h"
#include "platform/scaled/scaled_clock.h"
#include "port/system.h"

namespace zuv::test {

namespace {

std::atomic<double> g_after_scale{1};

// The upload session's traces mark the start and the end of the transfer.
void transfer_clock_sink(const char* text) {
  std::string line = text;
  std::uint32_t now = sys_clock_ms();
  if (line.rfind("++++size", 0) == 0) {
    scaled_clock_configure(1, now);
  } else if (line.rfind("All blocks ack'd", 0) == 0 || line.rfind("Timeout for ack", 0) == 0) {
    scaled_clock_configure(g_after_scale.load(), now);
  }
}

}  // namespace

void use_transfer_clock(double before, double after) {
  g_after_scale.store(after);
  scaled_clock_configure(before, 0);
  set_trace_sink(transfer_clock_sink);
}

}  // namespace zuv::test
