// A clock for tests that runs `factor` times faster than real time, starting
// at an offset so that the 32-bit millisecond value can be made to wrap during
// a test. Only test programs link it. Every wait of the system port is scaled
// the same way, so counts and order of ticks stay as on the real clock.
//
// Set up from the environment (for programs run as child processes) or by
// scaled_clock_configure:
//   ZUV_TEST_CLOCK_SCALE   factor, default 1
//   ZUV_TEST_CLOCK_OFFSET  milliseconds added to the clock, default 0
#include "platform/scaled/scaled_clock.h"

#include <poll.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "port/system.h"

namespace zuv {

namespace {

std::uint64_t real_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

struct ClockConfig {
  std::atomic<double> factor{0};
  std::atomic<std::uint64_t> offset_us{0};
  std::atomic<std::uint64_t> origin_us{0};
};

ClockConfig& config() {
  static ClockConfig c;
  static std::atomic<bool> read_env{false};
  if (!read_env.exchange(true)) {
    double factor = 1;
    if (const char* f = std::getenv("ZUV_TEST_CLOCK_SCALE")) factor = std::atof(f);
    if (factor <= 0) factor = 1;
    std::uint64_t offset_ms = 0;
    if (const char* o = std::getenv("ZUV_TEST_CLOCK_OFFSET"))
      offset_ms = std::strtoull(o, nullptr, 10);
    if (c.factor.load() == 0) {
      c.factor.store(factor);
      c.offset_us.store(offset_ms * 1000u);
      c.origin_us.store(real_us());
    }
  }
  return c;
}

void real_sleep_us(std::uint64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::uint64_t scaled_wait_us(std::uint64_t us) {
  double f = config().factor.load();
  auto real = static_cast<std::uint64_t>(static_cast<double>(us) / f);
  return real;
}

}  // namespace

void scaled_clock_configure(double factor, std::uint32_t offset_ms) {
  ClockConfig& c = config();
  c.factor.store(factor > 0 ? factor : 1);
  c.offset_us.store(static_cast<std::uint64_t>(offset_ms) * 1000u);
  c.origin_us.store(real_us());
}

double scaled_clock_factor() { return config().factor.load(); }

std::uint64_t sys_clock_us() {
  ClockConfig& c = config();
  double elapsed = static_cast<double>(real_us() - c.origin_us.load()) * c.factor.load();
  return c.offset_us.load() + static_cast<std::uint64_t>(elapsed);
}

std::uint32_t sys_clock_ms() { return static_cast<std::uint32_t>(sys_clock_us() / 1000u); }

void sys_sleep_ms(std::uint32_t ms) {
  // Sleep in real time for the scaled span, then make sure the scaled clock
  // has really advanced by ms, so "at least ms on the clock" holds.
  std::uint64_t target = sys_clock_us() + static_cast<std::uint64_t>(ms) * 1000u;
  real_sleep_us(scaled_wait_us(static_cast<std::uint64_t>(ms) * 1000u));
  for (int i = 0; i < 1000 && sys_clock_us() < target; ++i) real_sleep_us(1);
}

int sys_wait_readable(std::intptr_t socket, std::uint32_t timeout_us) {
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  std::uint64_t deadline = sys_clock_us() + timeout_us;
  for (int round = 0; round < 1000; ++round) {
    std::uint64_t now = sys_clock_us();
    std::uint64_t left = deadline > now ? scaled_wait_us(deadline - now) : 0;
    timespec ts{static_cast<time_t>(left / 1000000u), static_cast<long>(left % 1000000u) * 1000L};
    int r = ::ppoll(&p, 1, &ts, nullptr);
    if (r > 0) return (p.revents & POLLNVAL) ? -1 : 1;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && sys_clock_us() >= deadline) return 0;
  }
  return 0;
}

}  // namespace zuv
