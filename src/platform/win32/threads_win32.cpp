// Threads, the process end and executable resources on Win32.
#include <windows.h>
#include <process.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "port/system.h"

namespace zuv {

namespace {

// Shared by the thread and its handle, so either may go first; the last one
// to let go frees it.
struct ThreadState {
  SysThreadMain body;
  void* arg;
  std::atomic<int> ended{0};
  int result = 0;
  std::atomic<int> holders{2};
};

void let_go(ThreadState* state) {
  if (state->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete state;
}

unsigned __stdcall thread_entry(void* p) {
  auto* state = static_cast<ThreadState*>(p);
  state->result = state->body(state->arg);
  state->ended.store(1, std::memory_order_release);
  let_go(state);
  return 0;
}

}  // namespace

struct SysThread {
  ThreadState* state;
};

SysThread* sys_thread_start(SysThreadMain body, void* arg) {
  auto* state = new (std::nothrow) ThreadState{body, arg};
  if (!state) return nullptr;
  auto* handle = new (std::nothrow) SysThread{state};
  if (!handle) {
    delete state;
    return nullptr;
  }
  // _beginthreadex rather than CreateThread: the C runtime sets up its own
  // per-thread state for the new thread.
  std::uintptr_t h = ::_beginthreadex(nullptr, 0, thread_entry, state, 0, nullptr);
  if (h == 0) {
    delete state;
    delete handle;
    return nullptr;
  }
  // The thread runs detached from its handle.
  ::CloseHandle(reinterpret_cast<HANDLE>(h));
  return handle;
}

int sys_thread_ended(const SysThread* thread) {
  return thread->state->ended.load(std::memory_order_acquire);
}

int sys_thread_result(const SysThread* thread) {
  const ThreadState& s = *thread->state;
  return s.ended.load(std::memory_order_acquire) ? s.result : 0;
}

void sys_thread_release(SysThread* thread) {
  if (!thread) return;
  let_go(thread->state);
  delete thread;
}

void sys_exit_process(int status) {
  std::fflush(nullptr);
  // TerminateProcess ends every thread at once and runs no library clean-up
  // (ExitProcess would call every DLL's detach routine on this thread, where
  // another thread may hold a lock they need). It ends the calling thread
  // with the others, so it does not return.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));
}

int sys_find_resource(const char* type, int id, const std::uint8_t** data, std::uint32_t* size) {
  HMODULE module = ::GetModuleHandleA(nullptr);
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return 0;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (!loaded) return 0;
  // The resource section is mapped with the executable: the bytes are read
  // where they lie, for the life of the process.
  const void* bytes = ::LockResource(loaded);
  if (!bytes) return 0;
  *data = static_cast<const std::uint8_t*>(bytes);
  *size = static_cast<std::uint32_t>(::SizeofResource(module, found));
  return 1;
}

}  // namespace zuv
