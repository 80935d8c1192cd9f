// The real clock on Win32: milliseconds since system start (GetTickCount),
// with microseconds from the performance counter kept on the same time line.
#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <mutex>

#include "port/system.h"

namespace zuv {

namespace {

struct UsClock {
  std::uint64_t tick_origin_us;
  LONGLONG counter_origin;
  LONGLONG frequency;
};

const UsClock& us_clock() {
  static const UsClock clock = [] {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return UsClock{static_cast<std::uint64_t>(::GetTickCount64()) * 1000u, counter.QuadPart,
                   frequency.QuadPart > 0 ? frequency.QuadPart : 1};
  }();
  return clock;
}

// Sleeps and waits of a millisecond need the system timer at its finest
// setting; by default they last up to a timer period of about 16 ms.
void fine_timer() {
  static std::once_flag once;
  std::call_once(once, [] { ::timeBeginPeriod(1); });
}

}  // namespace

std::uint32_t sys_clock_ms() { return static_cast<std::uint32_t>(::GetTickCount()); }

std::uint64_t sys_clock_us() {
  const UsClock& c = us_clock();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const auto elapsed = static_cast<std::uint64_t>(now.QuadPart - c.counter_origin);
  const auto frequency = static_cast<std::uint64_t>(c.frequency);
  return c.tick_origin_us + elapsed / frequency * 1000000u +
         elapsed % frequency * 1000000u / frequency;
}

void sys_sleep_ms(std::uint32_t ms) {
  fine_timer();
  ::Sleep(ms);
}

int sys_wait_readable(std::intptr_t socket, std::uint32_t timeout_us) {
  fine_timer();
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  timeval tv{static_cast<long>(timeout_us / 1000000u), static_cast<long>(timeout_us % 1000000u)};
  int r = ::select(0, &readable, nullptr, nullptr, &tv);
  if (r == SOCKET_ERROR) return -1;
  return r > 0 ? 1 : 0;
}

}  // namespace zuv
