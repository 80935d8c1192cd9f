// Helpers for the tests of the Windows program that run under Wine: threads
// that own dialogs, a recording dialog procedure, and finding and driving
// windows (of this process or of a child process) by window messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/recording.h"
#include "port/windowing.h"

namespace zuv::win32::test {

// Polls pred every few milliseconds for at most timeout_ms. Returns pred().
bool wait_until(const std::function<bool()>& pred, int timeout_ms);

// A thread that runs body; finish() waits for it a bounded time.
class CoreThread {
 public:
  explicit CoreThread(std::function<void()> body);
  ~CoreThread();
  // False on time-out (the thread is then left behind).
  bool finish(int timeout_ms = 10000);
  DWORD id() const { return id_.load(); }
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  std::atomic<bool> done_{false};
  std::atomic<DWORD> id_{0};
  std::thread thread_;
};

using ::zuv::test::record;
using ::zuv::test::recording_modeless_proc;
using ::zuv::test::recording_proc;

// A modeless dialog owned by a thread of its own, which pumps it and runs
// jobs on it until the object goes.
class OwnedDialog {
 public:
  explicit OwnedDialog(int template_id, DialogProc proc = nullptr);
  ~OwnedDialog();
  DialogHandle handle() const { return handle_.load(); }
  HWND window() const;
  DWORD thread_id() const { return core_.id(); }
  // Runs the job on the owning thread and waits until it has run.
  void on_core(std::function<void(DialogHandle)> job);

 private:
  std::atomic<DialogHandle> handle_{nullptr};
  std::atomic<bool> release_{false};
  std::atomic<int> jobs_done_{0};
  std::mutex mutex_;
  std::function<void(DialogHandle)> job_;
  CoreThread core_;
};

// The visible top-level dialog window of a template that belongs to the
// thread (or, with thread 0, to this process), waited for a bounded time.
HWND wait_for_dialog(DWORD thread, int template_id, int timeout_ms = 5000);

// The visible dialog windows of this front end that belong to a process.
std::vector<HWND> dialogs_of(DWORD process);

// The window with the keyboard focus in the thread's queue, or nullptr.
HWND focus_of(DWORD thread);

// The child control of a dialog whose subtree holds the window (the window
// itself when it is a direct child), or nullptr.
HWND top_control(HWND dialog, HWND window);

// Posts a key press and release to a window, as the keyboard would.
void post_key(HWND window, WPARAM key);

// A path of the Linux side as a Windows program under Wine sees it (drive Z:),
// or the empty string for none.
std::wstring wine_path(const char* linux_path);

std::wstring text_of(HWND window);
std::string class_of(HWND window);

// Message boxes: the top-level windows of the standard dialog class that are
// not dialogs of this front end, visible, and belong to the process.
std::vector<HWND> message_boxes(DWORD process);
// The message text of a box.
std::wstring box_text(HWND box);

}  // namespace zuv::win32::test
