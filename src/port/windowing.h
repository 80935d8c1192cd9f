// Windowing port: dialogs built from the catalogue (src/core/ui/catalogue.h),
// message boxes, timers and message pumping.
//
// Implementations: src/frontend/qt (Linux desktop), src/frontend/win32
// (Windows), src/frontend/script (tests: plays a user and records a
// transcript). Exactly one implementation is linked into a program; what they
// decide alike is in src/frontend/common/dialog_rules.h.
//
// Threading model, which every implementation provides:
// - A dialog belongs to the thread that created it (run_modal or
//   create_modeless). Only that thread may operate on it, except where a
//   function below says "any thread".
// - Each thread has its own queue of messages for its dialogs. The core's
//   dialog procedures and timer callbacks are called only on the owning
//   thread, and only while that thread is inside one of these calls:
//   win_run_modal and win_message_box, whose loops deliver every message of
//   the thread's dialogs (commands, the close box, timer ticks, commands sent
//   from other threads) until they return, as a modal run does on the
//   platform; win_pump (see there); and the call that created the dialog
//   (the Init event). Nowhere else: no other operation calls a procedure.
// - Operations on a dialog that no longer exists (destroyed, or ended) are
//   ignored; they never fail or crash.
// Nothing here throws. Texts are zero-ended byte strings in the core's
// encoding (ASCII); the port copies what it needs and never keeps the caller's
// pointer.
#pragma once

#include <cstdint>

namespace zuv {

struct DialogObject;  // opaque, owned by the windowing implementation
using DialogHandle = DialogObject*;

// Whatever the platform needs to find the program's resources and create its
// dialogs; opaque to the core.
using ProgramInstance = void*;

enum class DialogEventKind {
  Init,     // dialog created; param is the creation parameter
  Command,  // a button, the Enter key (the template's default button) and
            // the Escape key (command 2, in every modal dialog: a procedure
            // that wants no cancel key ignores it), the close box (as command
            // 2) or win_send_command; id is the command (control) id
  Close,    // the close box; a procedure that does not handle it lets the
            // port send Command 2 instead
};

struct DialogEvent {
  DialogEventKind kind;
  int id;       // Command: the command id; otherwise 0
  void* param;  // Init: the creation parameter; otherwise nullptr
};

enum class ProcResult {
  NotHandled = 0,  // the platform's default behaviour applies
  Handled = 1,     // handled; for Init: the port gives the default focus
  FocusSet = 2,    // Init only: the procedure set the focus itself; the port
                   // must not move it
};

using DialogProc = ProcResult (*)(DialogHandle dialog, const DialogEvent& event);

// Called on the dialog's own thread when a timer fires.
using TimerCallback = void (*)(DialogHandle dialog, int timer_id);

// Registers the control classes beyond the basic ones (the IPv4 address field
// and the progress bar). Main thread, before the first dialog. 1 on success.
int win_register_controls();

// Creates the dialog from catalogue template_id, without owner, calls the
// procedure with Init (and param), shows it and runs it modally: the calling
// thread is blocked and delivers its own queue (its other dialogs' messages
// and timers included) until the procedure calls win_end_dialog. Returns that
// result, or -1 when the template does not exist. The dialog is destroyed on
// return. Any thread.
int win_run_modal(ProgramInstance instance, int template_id, DialogProc proc, void* param);

// Creates the dialog without owner and calls the procedure with Init (and
// param). Returns the handle (owned by the port until win_destroy), or nullptr
// when the template does not exist or the procedure destroyed it during Init.
// Not yet visible: call win_show. Any thread; the caller's thread owns it and
// must pump it.
DialogHandle win_create_modeless(ProgramInstance instance, int template_id, DialogProc proc,
                                 void* param);

// Makes a modeless dialog visible. Owning thread.
void win_show(DialogHandle dialog);

// Ends a modal dialog with the result (its modal run returns once the current
// message has been handled). On a modeless dialog it only hides it. Owning
// thread.
void win_end_dialog(DialogHandle dialog, int result);

// Destroys the dialog window; later operations on the handle are ignored.
// Owning thread.
void win_destroy(DialogHandle dialog);

// Window title. Owning thread. Does not wait for the screen to update: a core
// thread may call it at every transferred block.
void win_set_title(DialogHandle dialog, const char* text);

// Sets a control's text. Owning thread.
void win_set_text(DialogHandle dialog, int control_id, const char* text);

// Copies at most capacity - 1 characters of a control's text into out and a
// zero byte after them. Returns the number of characters copied. Owning thread.
int win_get_text(DialogHandle dialog, int control_id, char* out, int capacity);

// Drop-down list: add an entry at the end; select an entry by index; the
// selected index, or -1 when none is selected. Owning thread.
void win_list_add(DialogHandle dialog, int control_id, const char* text);
void win_list_select(DialogHandle dialog, int control_id, int index);
int win_list_selected(DialogHandle dialog, int control_id);

// Gives a control the keyboard focus. Owning thread.
void win_set_focus(DialogHandle dialog, int control_id);

// Progress bar: range low..high (16-bit values) and position (a value outside
// the range shows as the nearer end). Owning thread.
void win_progress_range(DialogHandle dialog, int control_id, std::uint16_t low, std::uint16_t high);
void win_progress_position(DialogHandle dialog, int control_id, int position);

// Starts (or restarts) a periodic timer of the dialog; its callback runs on the
// dialog's own thread, where the threading model above says. Stops it. Any
// thread. 1 on success, 0 when the dialog does not exist.
int win_start_timer(DialogHandle dialog, int timer_id, std::uint32_t period_ms,
                    TimerCallback callback);
void win_stop_timer(DialogHandle dialog, int timer_id);

// Sends a command to a dialog of another thread and blocks until the
// dialog's procedure has handled it (on the owning thread, where the
// threading model above says). Any thread other than the owner's (the owner
// would call its procedure directly). A dialog that no longer exists makes it
// return at once.
void win_send_command(DialogHandle dialog, int command_id);

// Takes the dialog's pending messages (those for its controls and its timer
// ticks included) without waiting and hands each to its procedure; with
// at_most_one, stops after one. Commands other threads sent to any of the
// calling thread's dialogs are handled as well and do not count. Never
// blocks. Owning thread.
void win_pump(DialogHandle dialog, bool at_most_one);

enum class BoxKind {
  TaskModal,  // no owner; the calling thread's other windows are disabled
              // while it shows
  Plain,      // owned by `owner` (or none); nothing else is disabled
};

// Shows a message box with one OK button and no icon; blocks the calling
// thread until it is dismissed, delivering the thread's messages meanwhile
// (see the threading model above; a dialog it disabled takes no user input).
// Other threads' dialogs stay responsive. Any thread.
void win_message_box(DialogHandle owner, const char* text, const char* caption, BoxKind kind);

// Primary screen size in pixels. 1 on success.
int win_screen_size(int* width, int* height);

struct WindowRect {
  int left, top, right, bottom;
};

// A dialog's outer rectangle on the screen, in pixels. 1 on success, 0 when it
// cannot be read. Owning thread.
int win_window_rect(DialogHandle dialog, WindowRect* rect);

// Moves the dialog's top left corner to (x, y), keeps its size and raises it
// to the top. Owning thread.
void win_move_and_raise(DialogHandle dialog, int x, int y);

}  // namespace zuv
