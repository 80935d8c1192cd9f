// The real clock: milliseconds since system start.
#include <poll.h>
#include <time.h>

#include <cerrno>

#include "port/system.h"

namespace zuv {

namespace {
// Reads CLOCK_MONOTONIC, which setting the wall clock does not move, and folds seconds and
// nanoseconds into one microsecond count; for example 5 s and 2,500,000 ns give 5,002,500 µs.
std::uint64_t monotonic_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}
}  // namespace

// Only the low 32 bits of the millisecond count are kept, so the value wraps to zero after about
// 49.7 days.
std::uint32_t sys_clock_ms() { return static_cast<std::uint32_t>(monotonic_us() / 1000u); }

std::uint64_t sys_clock_us() { return monotonic_us(); }

void sys_sleep_ms(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the unslept time back into ts, so a sleep cut short by a signal resumes for
  // only what is left.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int sys_wait_readable(std::intptr_t socket, std::uint32_t timeout_us) {
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  // The deadline is fixed once, so each retry after a signal waits only for the time still left.
  std::uint64_t deadline = monotonic_us() + timeout_us;
  for (;;) {
    std::uint64_t now = monotonic_us();
    std::uint64_t left = deadline > now ? deadline - now : 0;
    timespec ts{static_cast<time_t>(left / 1000000u), static_cast<long>(left % 1000000u) * 1000L};
    int r = ::ppoll(&p, 1, &ts, nullptr);
    // POLLNVAL means the descriptor is not open; ppoll counts it as ready, but it is reported as
    // an error.
    if (r > 0) return (p.revents & POLLNVAL) ? -1 : 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace zuv
