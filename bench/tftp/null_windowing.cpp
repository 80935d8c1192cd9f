// Windowing port without screen or user (see null_windowing.h).
#include "null_windowing.h"

#include <cstdio>
#include <cstring>

#include "core/common/text.h"

namespace zuv {

// One record per modeless dialog; the handle is a pointer to it, and only the template id and the
// last title set on it are kept.
struct DialogObject {
  int template_id;
  char title[256];
};

namespace {
// Stays null until null_windowing_set_title_hook is called; win_set_title checks it before each
// call.
TitleHook g_title_hook = nullptr;
}  // namespace

void null_windowing_set_title_hook(TitleHook hook) { g_title_hook = hook; }

int win_register_controls() { return 1; }

int win_run_modal(ProgramInstance, int, DialogProc, void*) { return 0; }

// The record starts with an empty title, and Init reaches proc before the handle is returned. The
// record is never freed, because win_destroy does nothing.
DialogHandle win_create_modeless(ProgramInstance, int template_id, DialogProc proc, void* param) {
  auto* d = new DialogObject{template_id, {}};
  proc(d, DialogEvent{DialogEventKind::Init, 0, param});
  return d;
}

void win_show(DialogHandle) {}
void win_end_dialog(DialogHandle, int) {}
// Kept: a late call on a destroyed handle must stay harmless.
void win_destroy(DialogHandle) {}

// A null dialog is ignored and a null text is kept as empty. The hook gets the kept copy, not the
// caller's text.
void win_set_title(DialogHandle dialog, const char* text) {
  if (!dialog) return;
  copy_text(dialog->title, text ? text : "");
  if (g_title_hook) g_title_hook(dialog->template_id, dialog->title);
}

void win_set_text(DialogHandle, int, const char*) {}

// Every control reads as empty and 0 is returned. A capacity of 0 or less leaves out untouched.
int win_get_text(DialogHandle, int, char* out, int capacity) {
  if (capacity > 0) out[0] = '\0';
  return 0;
}

void win_list_add(DialogHandle, int, const char*) {}
void win_list_select(DialogHandle, int, int) {}
int win_list_selected(DialogHandle, int) { return -1; }
void win_set_focus(DialogHandle, int) {}
void win_progress_range(DialogHandle, int, std::uint16_t, std::uint16_t) {}
void win_progress_position(DialogHandle, int, int) {}
// Reports success for any non-null dialog, but the callback is never called.
int win_start_timer(DialogHandle dialog, int, std::uint32_t, TimerCallback) {
  return dialog ? 1 : 0;
}
void win_stop_timer(DialogHandle, int) {}
void win_send_command(DialogHandle, int) {}
void win_pump(DialogHandle, bool) {}

// Written as: box "caption" "text", with a null caption or text printed as empty.
void win_message_box(DialogHandle, const char* text, const char* caption, BoxKind) {
  std::fprintf(stderr, "box \"%s\" \"%s\"\n", caption ? caption : "", text ? text : "");
}

int win_screen_size(int* width, int* height) {
  *width = 1024;
  *height = 768;
  return 1;
}

int win_window_rect(DialogHandle, WindowRect* rect) {
  *rect = WindowRect{0, 0, 400, 200};
  return 1;
}

void win_move_and_raise(DialogHandle, int, int) {}

}  // namespace zuv
