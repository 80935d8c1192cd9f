// System port: threads, time, process end and executable resources.
//
// Implementations: src/platform/posix (real clock), src/platform/scaled (a
// clock that runs faster than real time, linked only into tests), and later
// src/platform/win32. Exactly one implementation is linked into a program.
//
// Every function here may be called from any thread unless it says otherwise.
// None of them throws.
#pragma once

#include <cstdint>

namespace zuv {

struct SysThread;  // opaque; owned by the caller of sys_thread_start

// Thread body: takes the one argument given to sys_thread_start and returns
// the thread's integer result.
using SysThreadMain = int (*)(void* arg);

// Starts a new thread running body(arg). Does not block. Returns a handle the
// caller owns (release it with sys_thread_release), or nullptr when no thread
// could be started. The thread runs detached from the handle: releasing the
// handle never waits for or stops the thread.
SysThread* sys_thread_start(SysThreadMain body, void* arg);

// 1 once the thread's body has returned, else 0. Never blocks.
int sys_thread_ended(const SysThread* thread);

// The integer the body returned. Only meaningful once sys_thread_ended gave 1;
// earlier it yields 0. Never blocks.
int sys_thread_result(const SysThread* thread);

// Releases the handle. The thread itself may still be running: it then goes on
// and its result is dropped. A null handle is ignored.
void sys_thread_release(SysThread* thread);

// Milliseconds since an arbitrary start (system start on the real clock),
// wrapping at 2^32. Never blocks.
std::uint32_t sys_clock_ms();

// Microseconds on the same clock, not wrapping. For measuring the rest of a
// short wait; never blocks.
std::uint64_t sys_clock_us();

// Blocks the calling thread for at least ms milliseconds of the clock above.
// 0 yields the processor once.
void sys_sleep_ms(std::uint32_t ms);

// Blocks the calling thread until the socket (a net port handle, see net.h)
// has a datagram or data to read, or until timeout_us microseconds of the
// clock above have passed, whichever comes first. Returns 1 when readable,
// 0 on time-out, -1 when the socket cannot be waited on (the caller should
// then treat the wait as having lasted the full time-out).
int sys_wait_readable(std::intptr_t socket, std::uint32_t timeout_us);

// Ends the whole process at once with the given status, from any thread, with
// every other thread and every socket going with it. Runs no toolkit teardown
// and no static destructors on the calling thread. Never returns.
[[noreturn]] void sys_exit_process(int status);

// Finds a resource linked into the executable by type name and numeric id.
// On success stores a read-only pointer to the bytes in place (valid for the
// life of the process; never copied) and the size, and returns 1; returns 0
// when the executable has no such resource.
int sys_find_resource(const char* type, int id, const std::uint8_t** data, std::uint32_t* size);

}  // namespace zuv
