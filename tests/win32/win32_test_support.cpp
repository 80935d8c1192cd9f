/*
 * Helpers shared by the Win32 tests: polling with a deadline, a thread that stands in for the
 * core, a modeless dialog run on such a thread, and lookups of top-level windows. wait_until
 * underlies the rest: each constructor and handover polls through it. OwnedDialog builds on
 * CoreThread; the dialog is created, fed jobs and destroyed on that thread, and on_core hands it
 * one job at a time between message pumps. The window searches filter top-level windows by process
 * or thread, visibility, dialog class and template id. A template id of 0 tells a message box from
 * a dialog.
 */
#include "win32_test_support.h"

#include <algorithm>

#include "core/ui/catalogue.h"
#include "frontend/win32/win32_frontend.h"

namespace zuv::win32::test {

// Polls every 5 ms until the deadline. Past the deadline the predicate is asked once more, so a
// condition that became true during the last sleep still counts. For example, a 20 ms timeout
// gives about five checks.
bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  while (!pred()) {
    if (::GetTickCount64() >= end) return pred();
    ::Sleep(5);
  }
  return true;
}

// The body runs on thread_. The constructor waits up to 5 s for the thread to store its id, which
// stays 0 until the thread has started.
CoreThread::CoreThread(std::function<void()> body)
    : thread_([this, body = std::move(body)] {
        id_.store(::GetCurrentThreadId());
        body();
        // Set only after the body returns; finish polls this flag.
        done_.store(true);
      }) {
  wait_until([this] { return id_.load() != 0; }, 5000);
}

// Joins only when the body ends within finish's default wait. Otherwise it detaches, so the
// destructor cannot hang on a body that never returns.
CoreThread::~CoreThread() {
  if (!thread_.joinable()) return;
  if (finish())
    thread_.join();
  else
    thread_.detach();
}

bool CoreThread::finish(int timeout_ms) {
  return wait_until([this] { return done_.load(); }, timeout_ms);
}

namespace {
// Used when no procedure is given; it reports every event handled.
ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }
}  // namespace

OwnedDialog::OwnedDialog(int template_id, DialogProc proc)
    : core_([this, template_id, proc] {
        DialogHandle d =
            win_create_modeless(nullptr, template_id, proc ? proc : quiet_proc, nullptr);
        win_show(d);
        handle_.store(d);
        for (;;) {
          std::function<void(DialogHandle)> job;
          {
            std::lock_guard lock(mutex_);
            job.swap(job_);
          }
          if (job) {
            job(d);
            jobs_done_.fetch_add(1);
          } else if (release_.load()) {
            break;
          } else {
            win_pump(d, false);
            ::Sleep(1);
          }
        }
        win_destroy(d);
      }) {
  // Waits up to 5 s for the dialog's handle, so window() has something to look up once
  // construction returns.
  wait_until([this] { return handle_.load() != nullptr; }, 5000);
}

OwnedDialog::~OwnedDialog() {
  // The flag ends the loop, the dialog is destroyed on its own thread, and finish then waits for
  // the body to return.
  release_.store(true);
  core_.finish();
}

HWND OwnedDialog::window() const { return dialog_window(handle_.load()); }

void OwnedDialog::on_core(std::function<void(DialogHandle)> job) {
  // The count is read before the job is handed over, so the wait ends only when this job or a
  // later one has run. It gives up after 5 s. There is one slot: a job not yet taken is replaced.
  int before = jobs_done_.load();
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  wait_until([&] { return jobs_done_.load() > before; }, 5000);
}

namespace {

struct Search {
  DWORD process;
  int template_id;
  HWND found;
};

BOOL CALLBACK match_dialog(HWND hwnd, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  // A process of 0 means any process; the caller then relies on EnumThreadWindows to narrow the
  // search.
  if (s->process && process != s->process) return TRUE;
  if (::IsWindowVisible(hwnd) && template_id_of(hwnd) == s->template_id) {
    s->found = hwnd;
    // Returning FALSE stops the enumeration at the first visible window with the template id.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND wait_for_dialog(DWORD thread, int template_id, int timeout_ms) {
  // With a thread, the enumeration is already limited to it. Without one, only top-level windows
  // of this process match.
  Search s{thread ? 0 : ::GetCurrentProcessId(), template_id, nullptr};
  wait_until(
      [&] {
        // Cleared before each poll, so a hit from an earlier pass is not reported.
        s.found = nullptr;
        if (thread)
          ::EnumThreadWindows(thread, match_dialog, reinterpret_cast<LPARAM>(&s));
        else
          ::EnumWindows(match_dialog, reinterpret_cast<LPARAM>(&s));
        return s.found != nullptr;
      },
      timeout_ms);
  return s.found;
}

namespace {
struct Dialogs {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_dialog(HWND hwnd, LPARAM p) {
  auto* d = reinterpret_cast<Dialogs*>(p);
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  // A nonzero template id marks windows made from a dialog template; message boxes have none.
  if (process == d->process && ::IsWindowVisible(hwnd) && template_id_of(hwnd) != 0)
    d->found.push_back(hwnd);
  return TRUE;
}
}  // namespace

std::vector<HWND> dialogs_of(DWORD process) {
  Dialogs d{process, {}};
  ::EnumWindows(collect_dialog, reinterpret_cast<LPARAM>(&d));
  return d.found;
}

HWND focus_of(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

// Climbs parents until the window's parent is the dialog, which gives the dialog's direct child
// that holds the window. It returns null when the window is the dialog itself or is not inside it,
// because GetParent reaches null.
HWND top_control(HWND dialog, HWND window) {
  while (window && ::GetParent(window) != dialog) {
    if (window == dialog) return nullptr;
    window = ::GetParent(window);
  }
  return window;
}

void post_key(HWND window, WPARAM key) {
  // The lParam holds a repeat count of 1 in bits 0-15 and the scan code from bit 16. The key-up
  // also sets bit 30 (previous state down) and bit 31 (key being released).
  const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  ::PostMessageW(window, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
  ::PostMessageW(window, WM_KEYUP, key,
                 1 | (static_cast<LPARAM>(scan) << 16) | (1LL << 30) | (1LL << 31));
}

std::wstring wine_path(const char* linux_path) {
  if (!linux_path || !*linux_path) return {};
  // For example, "/tmp/a.bin" becomes "Z:\tmp\a.bin", Wine's drive for the Unix root.
  std::wstring path = L"Z:" + widen(linux_path);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring text_of(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

std::string class_of(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

namespace {
struct Boxes {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_box(HWND hwnd, LPARAM p) {
  auto* b = reinterpret_cast<Boxes*>(p);
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  // "#32770" is the system dialog class. A message box is such a window with no template id.
  if (process == b->process && ::IsWindowVisible(hwnd) && class_of(hwnd) == "#32770" &&
      template_id_of(hwnd) == 0)
    b->found.push_back(hwnd);
  return TRUE;
}
}  // namespace

std::vector<HWND> message_boxes(DWORD process) {
  Boxes b{process, {}};
  ::EnumWindows(collect_box, reinterpret_cast<LPARAM>(&b));
  return b.found;
}

std::wstring box_text(HWND box) {
  // The message is the static control that shows text (the icon, when there
  // is one, is a static without text).
  std::wstring best;
  // Keeps the longest static text among the box's children, so an icon static with empty text
  // never wins.
  for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (class_of(c) != "Static") continue;
    std::wstring t = text_of(c);
    if (t.size() > best.size()) best = t;
  }
  return best;
}

}  // namespace zuv::win32::test
