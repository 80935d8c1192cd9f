// Windowing port on the Win32 dialog manager (see win32_frontend.h).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ui/ipv4_field.h"
#include "frontend/common/dialog_rules.h"
#include "frontend/win32/win32_frontend.h"
#include "port/windowing.h"

namespace zuv {

namespace {

// Private messages of a dialog window.
constexpr UINT kMsgCommand = WM_APP + 1;     // wParam: command id (win_send_command, keys)
constexpr UINT kMsgStartTimer = WM_APP + 2;  // wParam: timer id, lParam: period
constexpr UINT kMsgStopTimer = WM_APP + 3;   // wParam: timer id

// The dialog's own timer that puts a held title and bar position on the
// screen; the core's timer ids are never negative, so this one is not theirs.
constexpr UINT_PTR kRefreshTimer = ~UINT_PTR{0};

// A title or bar position held back for the screen: the caption's, or a
// progress bar's (by control id).
constexpr int kCaption = -1;
struct HeldChange {
  int target;
  int position;
};

}  // namespace

struct DialogObject {
  const DialogTemplate* tpl = nullptr;
  DialogProc proc = nullptr;
  DWORD owner = 0;  // thread id
  bool modal = false;
  // Guarded by g_mutex.
  HWND hwnd = nullptr;
  bool ended = false;
  int result = 0;
  bool destroyed = false;
  std::map<int, TimerCallback> timers;  // running timers
  // Owner thread only: the title and bar positions held back for the screen
  // (see win32::kRefreshPeriodMs), the latest of each in the order they were
  // made, and when the screen last got them.
  std::vector<HeldChange> held;
  std::wstring held_title;
  ULONGLONG shown_at = 0;
  bool refresh_armed = false;
};

namespace {

std::mutex g_mutex;
// Every dialog object lives as long as the process: a handle stays valid to
// pass (and is then ignored) after its dialog is gone.
std::vector<std::unique_ptr<DialogObject>>* g_dialogs =
    new std::vector<std::unique_ptr<DialogObject>>;

struct Creation {
  DialogObject* dialog;
  void* param;
};

bool alive(DialogObject* d) {
  if (!d) return false;
  std::lock_guard lock(g_mutex);
  return !d->destroyed;
}

// The dialog's window, or nullptr once it is gone.
HWND window_of(DialogObject* d) {
  if (!d) return nullptr;
  std::lock_guard lock(g_mutex);
  return d->destroyed ? nullptr : d->hwnd;
}

HWND control_of(DialogObject* d, int control_id) {
  HWND hwnd = window_of(d);
  if (!hwnd || control_id == kNoControlId || !find_control(*d->tpl, control_id)) return nullptr;
  return ::GetDlgItem(hwnd, control_id);
}

// Puts the held title and bar positions on the screen, in the order they
// were made. Owner thread.
void show_held(DialogObject* d) {
  HWND hwnd = window_of(d);
  if (d->refresh_armed) {
    if (hwnd) ::KillTimer(hwnd, kRefreshTimer);
    d->refresh_armed = false;
  }
  d->shown_at = ::GetTickCount64();
  std::vector<HeldChange> held;
  held.swap(d->held);
  if (!hwnd) return;
  for (const HeldChange& c : held) {
    if (c.target == kCaption)
      ::SetWindowTextW(hwnd, d->held_title.c_str());
    else if (HWND control = ::GetDlgItem(hwnd, c.target))
      ::SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(c.position), 0);
  }
}

bool anything_held(const DialogObject* d) { return !d->held.empty(); }

// Holds a title or bar position for the screen; an earlier one of the same
// target is replaced, and the new one takes its place in the order.
void hold(DialogObject* d, int target, int position) {
  auto& held = d->held;
  held.erase(std::remove_if(held.begin(), held.end(),
                            [&](const HeldChange& c) { return c.target == target; }),
             held.end());
  held.push_back(HeldChange{target, position});
}

// Before any other change to the dialog: what is held goes to the screen
// first, so that the screen shows the changes in the order they were made.
void show_held_first(DialogObject* d) {
  if (d && anything_held(d)) show_held(d);
}

// After a title or bar position was held: shows what is held now when the
// screen got the last of it a period ago, or else arms the timer that shows
// it when the period is over (whichever loop of the thread takes the tick).
void refresh(DialogObject* d) {
  const ULONGLONG since = ::GetTickCount64() - d->shown_at;
  if (since >= win32::kRefreshPeriodMs) {
    show_held(d);
    return;
  }
  if (d->refresh_armed) return;
  if (HWND hwnd = window_of(d)) {
    ::SetTimer(hwnd, kRefreshTimer, static_cast<UINT>(win32::kRefreshPeriodMs - since), nullptr);
    d->refresh_armed = true;
  }
}

bool is_button(const DialogTemplate& tpl, int id) {
  const ControlTemplate* c = find_control(tpl, id);
  return c && (c->kind == ControlKind::PushButton || c->kind == ControlKind::DefaultPushButton);
}

void mark_destroyed(DialogObject* d) {
  std::lock_guard lock(g_mutex);
  d->destroyed = true;
  d->timers.clear();
}

// Wakes the owner's message loop so that it sees an ending that happened
// while it was handling a sent message.
void wake_owner(DialogObject* d) { ::PostThreadMessageW(d->owner, WM_NULL, 0, 0); }

void deliver_command(DialogObject* d, int id) {
  if (!alive(d)) return;
  d->proc(d, DialogEvent{DialogEventKind::Command, id, nullptr});
}

std::wstring window_text(HWND hwnd) {
  int n = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return text;
}

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    const auto* creation = reinterpret_cast<const Creation*>(lp);
    DialogObject* d = creation->dialog;
    {
      std::lock_guard lock(g_mutex);
      d->hwnd = hwnd;
    }
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
    ::SetPropW(hwnd, win32::kTemplateProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(d->tpl->id)));
    ProcResult r = d->proc(d, DialogEvent{DialogEventKind::Init, 0, creation->param});
    // TRUE lets the dialog manager give the focus to the first tab stop.
    return alive(d) && r != ProcResult::FocusSet ? TRUE : FALSE;
  }
  auto* d = reinterpret_cast<DialogObject*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!d) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      // Only a click of one of the template's buttons is a command: other
      // controls' notifications share this message (an address field's
      // number box even has the id 1), and the dialog manager's own Enter
      // and Escape handling is replaced by the modal loop's.
      const int id = LOWORD(wp);
      if (HIWORD(wp) != BN_CLICKED || !is_button(*d->tpl, id) || !lp ||
          reinterpret_cast<HWND>(lp) != ::GetDlgItem(hwnd, id))
        return TRUE;
      deliver_command(d, id);
      return TRUE;
    }
    case kMsgCommand: deliver_command(d, static_cast<int>(wp)); return TRUE;
    case WM_CLOSE:
      // The close box.
      if (alive(d)) deliver_close(d, d->proc, [d] { return alive(d); });
      return TRUE;
    case WM_TIMER: {
      if (wp == kRefreshTimer) {
        show_held(d);
        return TRUE;
      }
      TimerCallback callback = nullptr;
      {
        std::lock_guard lock(g_mutex);
        auto it = d->timers.find(static_cast<int>(wp));
        if (!d->destroyed && it != d->timers.end()) callback = it->second;
      }
      if (callback) callback(d, static_cast<int>(wp));
      return TRUE;
    }
    case kMsgStartTimer: {
      bool running;
      {
        std::lock_guard lock(g_mutex);
        running = !d->destroyed && d->timers.count(static_cast<int>(wp)) != 0;
      }
      if (running) ::SetTimer(hwnd, wp, static_cast<UINT>(lp), nullptr);
      return TRUE;
    }
    case kMsgStopTimer: ::KillTimer(hwnd, wp); return TRUE;
    case WM_NCDESTROY:
      mark_destroyed(d);
      ::RemovePropW(hwnd, win32::kTemplateProperty);
      ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      return FALSE;
    default: return FALSE;
  }
}

void register_controls_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
  });
}

// The in-memory template of a catalogue entry, built once.
const std::vector<WORD>* template_bytes(const DialogTemplate* tpl) {
  static std::mutex mutex;
  static auto* built = new std::map<int, std::vector<WORD>>;
  std::lock_guard lock(mutex);
  auto it = built->find(tpl->id);
  if (it == built->end()) it = built->emplace(tpl->id, win32::build_dialog_template(*tpl)).first;
  return &it->second;
}

HINSTANCE instance_of(ProgramInstance instance) {
  return instance ? static_cast<HINSTANCE>(instance) : ::GetModuleHandleW(nullptr);
}

DialogObject* create_dialog(ProgramInstance instance, int template_id, DialogProc proc, void* param,
                            bool modal) {
  const DialogTemplate* tpl = find_template(template_id);
  if (!tpl || !proc) return nullptr;
  register_controls_once();
  auto owned = std::make_unique<DialogObject>();
  DialogObject* d = owned.get();
  d->tpl = tpl;
  d->proc = proc;
  d->owner = ::GetCurrentThreadId();
  d->modal = modal;
  {
    std::lock_guard lock(g_mutex);
    g_dialogs->push_back(std::move(owned));
  }
  Creation creation{d, param};
  HINSTANCE module = instance_of(instance);
  HWND hwnd = ::CreateDialogIndirectParamW(
      module, reinterpret_cast<const DLGTEMPLATE*>(template_bytes(tpl)->data()), nullptr,
      dialog_proc, reinterpret_cast<LPARAM>(&creation));
  if (!hwnd) {
    mark_destroyed(d);
    return d;
  }
  // The program's icon for the task bar and the window switcher.
  if (HICON icon = ::LoadIconW(module, MAKEINTRESOURCEW(kIconAdapter)))
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return d;
}

bool is_dropped_list(HWND hwnd) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  return lstrcmpiW(name, L"ComboBox") == 0 && ::SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0);
}

// Enter and Escape in the modal loop give the command of the key
// (frontend/common/dialog_rules.h), Enter only through an enabled button. An
// open drop-down list keeps both keys for itself. Returns true when the key
// was taken.
bool modal_key(DialogObject* d, HWND hwnd, const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE))
    return false;
  if (msg.hwnd != hwnd && !::IsChild(hwnd, msg.hwnd)) return false;
  if (is_dropped_list(msg.hwnd)) return false;
  const bool enter = msg.wParam == VK_RETURN;
  const int id = key_command(*d->tpl, enter ? DialogKey::Enter : DialogKey::Escape, true);
  if (id == 0) return true;
  if (enter) {
    HWND button = ::GetDlgItem(hwnd, id);
    if (button && ::IsWindowEnabled(button))
      ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
  } else {
    ::SendMessageW(hwnd, kMsgCommand, static_cast<WPARAM>(id), 0);
  }
  return true;
}

void set_address_text(HWND field, const char* text) {
  Ipv4FieldModel model;
  model.type_text(text ? text : "");
  std::vector<HWND> boxes = win32::address_boxes(field);
  for (std::size_t i = 0; i < boxes.size() && i < 4; ++i)
    ::SetWindowTextW(boxes[i], win32::widen(model.boxes[i]).c_str());
}

std::string address_text(HWND field) {
  std::string dotted;
  std::vector<HWND> boxes = win32::address_boxes(field);
  for (std::size_t i = 0; i < boxes.size() && i < 4; ++i) {
    if (i > 0) dotted += '.';
    dotted += win32::narrow(window_text(boxes[i]).c_str());
  }
  return dotted;
}

}  // namespace

// ---------------------------------------------------------------------------
// The front end's own functions.

namespace win32 {

int template_id_of(HWND window) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(::GetPropW(window, kTemplateProperty)));
}

HWND dialog_window(DialogHandle dialog) { return window_of(dialog); }

std::vector<HWND> address_boxes(HWND field) {
  std::vector<HWND> boxes;
  for (HWND c = ::GetWindow(field, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    boxes.push_back(c);
  std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) {
    RECT ra{};
    RECT rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return boxes;
}

}  // namespace win32

// ---------------------------------------------------------------------------
// The windowing port.

int win_register_controls() {
  register_controls_once();
  return 1;
}

int win_run_modal(ProgramInstance instance, int template_id, DialogProc proc, void* param) {
  DialogObject* d = create_dialog(instance, template_id, proc, param, true);
  if (!d) return -1;
  HWND hwnd = window_of(d);
  bool show;
  {
    std::lock_guard lock(g_mutex);
    show = !d->ended && !d->destroyed;
  }
  if (show) ::ShowWindow(hwnd, SW_SHOWNORMAL);
  for (;;) {
    {
      std::lock_guard lock(g_mutex);
      if (d->ended || d->destroyed) break;
    }
    MSG msg{};
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // A quit request belongs to an outer loop: leave it for that one.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (modal_key(d, hwnd, msg)) continue;
    if (!::IsDialogMessageW(hwnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  int result;
  bool destroy;
  {
    std::lock_guard lock(g_mutex);
    result = d->result;
    destroy = !d->destroyed;
  }
  if (destroy) {
    mark_destroyed(d);
    ::DestroyWindow(hwnd);
  }
  return result;
}

DialogHandle win_create_modeless(ProgramInstance instance, int template_id, DialogProc proc,
                                 void* param) {
  DialogObject* d = create_dialog(instance, template_id, proc, param, false);
  if (!alive(d)) return nullptr;
  return d;
}

void win_show(DialogHandle dialog) {
  show_held_first(dialog);
  if (HWND hwnd = window_of(dialog)) ::ShowWindow(hwnd, SW_SHOWNORMAL);
}

void win_end_dialog(DialogHandle dialog, int result) {
  if (!dialog) return;
  show_held_first(dialog);
  HWND hwnd;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->ended = true;
    dialog->result = result;
    hwnd = dialog->hwnd;
  }
  // A modeless dialog is only hidden; a modal one's loop ends.
  if (!dialog->modal && hwnd) ::ShowWindow(hwnd, SW_HIDE);
  if (dialog->modal) wake_owner(dialog);
}

void win_destroy(DialogHandle dialog) {
  if (!dialog) return;
  HWND hwnd;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed) return;
    dialog->destroyed = true;
    dialog->timers.clear();
    hwnd = dialog->hwnd;
  }
  // What was held for the screen goes with the window (and its timer).
  dialog->held.clear();
  dialog->refresh_armed = false;
  if (hwnd) ::DestroyWindow(hwnd);
  if (dialog->modal) wake_owner(dialog);
}

void win_set_title(DialogHandle dialog, const char* text) {
  if (!window_of(dialog)) return;
  dialog->held_title = win32::widen(text);
  hold(dialog, kCaption, 0);
  refresh(dialog);
}

void win_set_text(DialogHandle dialog, int control_id, const char* text) {
  HWND control = control_of(dialog, control_id);
  if (!control) return;
  show_held_first(dialog);
  const ControlKind kind = find_control(*dialog->tpl, control_id)->kind;
  switch (kind) {
    case ControlKind::Ipv4Field: set_address_text(control, text); break;
    case ControlKind::DropDownList: {
      const std::wstring wide = win32::widen(text);
      LRESULT found = ::SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(wide.c_str()));
      if (found != CB_ERR) ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
      break;
    }
    default:
      // A read-only field holds the text with its line breaks as it shows them.
      ::SetWindowTextW(control,
                       win32::widen(read_only_field_text(text ? text : "", kind).c_str()).c_str());
      break;
  }
}

int win_get_text(DialogHandle dialog, int control_id, char* out, int capacity) {
  if (capacity > 0 && out) out[0] = '\0';
  HWND control = control_of(dialog, control_id);
  if (!control) return 0;
  std::string text = find_control(*dialog->tpl, control_id)->kind == ControlKind::Ipv4Field
                         ? address_text(control)
                         : win32::narrow(window_text(control).c_str());
  return copy_text_out(text, out, capacity);
}

void win_list_add(DialogHandle dialog, int control_id, const char* text) {
  HWND control = control_of(dialog, control_id);
  if (!control) return;
  show_held_first(dialog);
  ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::widen(text).c_str()));
}

void win_list_select(DialogHandle dialog, int control_id, int index) {
  HWND control = control_of(dialog, control_id);
  if (!control) return;
  show_held_first(dialog);
  // An index that names no entry clears the selection (not every system's
  // list does so by itself).
  const LRESULT count = ::SendMessageW(control, CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) index = -1;
  ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int win_list_selected(DialogHandle dialog, int control_id) {
  HWND control = control_of(dialog, control_id);
  if (!control) return -1;
  LRESULT r = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
  return r == CB_ERR ? -1 : static_cast<int>(r);
}

void win_set_focus(DialogHandle dialog, int control_id) {
  HWND hwnd = window_of(dialog);
  HWND control = control_of(dialog, control_id);
  if (!hwnd || !control) return;
  show_held_first(dialog);
  ::SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void win_progress_range(DialogHandle dialog, int control_id, std::uint16_t low,
                        std::uint16_t high) {
  HWND control = control_of(dialog, control_id);
  if (!control) return;
  show_held_first(dialog);
  ::SendMessageW(control, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void win_progress_position(DialogHandle dialog, int control_id, int position) {
  if (!control_of(dialog, control_id)) return;
  hold(dialog, control_id, position);
  refresh(dialog);
}

int win_start_timer(DialogHandle dialog, int timer_id, std::uint32_t period_ms,
                    TimerCallback callback) {
  if (!dialog || !callback || timer_id < 0) return 0;
  HWND hwnd;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed || !dialog->hwnd) return 0;
    dialog->timers[timer_id] = callback;
    hwnd = dialog->hwnd;
  }
  const UINT period = static_cast<UINT>(
      std::clamp<std::uint32_t>(period_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  // A window's timer is set by the thread that owns the window.
  if (dialog->owner == ::GetCurrentThreadId())
    ::SetTimer(hwnd, static_cast<UINT_PTR>(timer_id), period, nullptr);
  else
    ::PostMessageW(hwnd, kMsgStartTimer, static_cast<WPARAM>(timer_id), period);
  return 1;
}

void win_stop_timer(DialogHandle dialog, int timer_id) {
  if (!dialog) return;
  HWND hwnd;
  {
    std::lock_guard lock(g_mutex);
    if (dialog->destroyed || !dialog->hwnd) return;
    // From here on its ticks are ignored, whenever the window hears of it.
    dialog->timers.erase(timer_id);
    hwnd = dialog->hwnd;
  }
  // From another thread this waits until the owner has stopped it, so that
  // no tick is still running when it returns.
  if (dialog->owner == ::GetCurrentThreadId())
    ::KillTimer(hwnd, static_cast<UINT_PTR>(timer_id));
  else
    ::SendMessageW(hwnd, kMsgStopTimer, static_cast<WPARAM>(timer_id), 0);
}

void win_send_command(DialogHandle dialog, int command_id) {
  // From the owner itself SendMessage calls the procedure directly; from
  // another thread it waits until the owner has handled it. A window that is
  // gone makes it return at once.
  if (HWND hwnd = window_of(dialog))
    ::SendMessageW(hwnd, kMsgCommand, static_cast<WPARAM>(command_id), 0);
}

void win_pump(DialogHandle dialog, bool at_most_one) {
  HWND hwnd = window_of(dialog);
  if (!hwnd) return;
  if (anything_held(dialog)) refresh(dialog);
  MSG msg{};
  // Messages sent from other threads to any of this thread's windows are
  // handled inside PeekMessage as well.
  while (::PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (at_most_one || !alive(dialog)) break;
  }
}

void win_message_box(DialogHandle owner, const char* text, const char* caption, BoxKind kind) {
  HWND owner_window = nullptr;
  if (kind == BoxKind::Plain) {
    HWND hwnd = window_of(owner);
    if (hwnd && owner->owner == ::GetCurrentThreadId()) {
      owner_window = hwnd;
      show_held_first(owner);
    }
  }
  UINT flags = MB_OK | (kind == BoxKind::TaskModal ? MB_TASKMODAL : 0);
  ::MessageBoxW(owner_window, win32::widen(text).c_str(), win32::widen(caption).c_str(), flags);
}

int win_screen_size(int* width, int* height) {
  int w = ::GetSystemMetrics(SM_CXSCREEN);
  int h = ::GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return 0;
  *width = w;
  *height = h;
  return 1;
}

int win_window_rect(DialogHandle dialog, WindowRect* rect) {
  HWND hwnd = window_of(dialog);
  RECT r{};
  if (!hwnd || !::GetWindowRect(hwnd, &r)) return 0;
  *rect = WindowRect{r.left, r.top, r.right, r.bottom};
  return 1;
}

void win_move_and_raise(DialogHandle dialog, int x, int y) {
  HWND hwnd = window_of(dialog);
  if (!hwnd) return;
  show_held_first(dialog);
  ::SetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace zuv
