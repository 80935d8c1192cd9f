// Threads, resources and the process end on POSIX, shared by the real and the
// scaled clock.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/posix/resources.h"
#include "port/system.h"

namespace zuv {

namespace {
struct ThreadState {
  std::atomic<int> ended{0};
  int result = 0;
};
}  // namespace

// The state is shared by the thread and the handle, so either may go first.
struct SysThread {
  std::shared_ptr<ThreadState> state;
};

SysThread* sys_thread_start(SysThreadMain body, void* arg) {
  auto* handle = new SysThread{std::make_shared<ThreadState>()};
  try {
    std::thread([state = handle->state, body, arg] {
      state->result = body(arg);
      state->ended.store(1, std::memory_order_release);
    }).detach();
  } catch (...) {
    delete handle;
    return nullptr;
  }
  return handle;
}

int sys_thread_ended(const SysThread* thread) {
  return thread->state->ended.load(std::memory_order_acquire);
}

int sys_thread_result(const SysThread* thread) {
  const ThreadState& s = *thread->state;
  return s.ended.load(std::memory_order_acquire) ? s.result : 0;
}

void sys_thread_release(SysThread* thread) { delete thread; }

void sys_exit_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

int sys_find_resource(const char* type, int id, const std::uint8_t** data, std::uint32_t* size) {
  for (const LinkedResource* r = linked_resources(); r && r->type; ++r) {
    if (r->id == id && std::strcmp(r->type, type) == 0) {
      *data = r->begin;
      *size = static_cast<std::uint32_t>(r->end - r->begin);
      return 1;
    }
  }
  return 0;
}

}  // namespace zuv
