// The Win32 front end: the windowing port (port/windowing.h) on the
// platform's own dialog manager, and what the program, the tests and the
// screenshot tool need around it.
//
// Threads: every thread has its own message queue, as the platform gives it.
// A dialog belongs to the thread that created it; its procedure runs on that
// thread where port/windowing.h says (the platform's message box runs the
// thread's messages, as the contract asks). Other threads reach a dialog only
// by sent or posted messages (commands and timers).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "port/windowing.h"

namespace zuv::win32 {

// The window property that holds a dialog window's template id (readable from
// other processes, for tools that play a user).
inline constexpr const wchar_t* kTemplateProperty = L"ZuvTemplateId";

// The template id of a dialog window of this front end, or 0.
int template_id_of(HWND window);

// The window of a dialog handle, or nullptr once it is destroyed.
HWND dialog_window(DialogHandle dialog);

// The number boxes of an address field window, left to right (for tools that
// play a user, in this process or another).
std::vector<HWND> address_boxes(HWND field);

// The dialog font's face: "MS Sans Serif" where the system has it, otherwise
// "MS Shell Dlg". 8 points.
const wchar_t* dialog_font_name();
inline constexpr int kDialogFontPoints = 8;

// The in-memory dialog template (DLGTEMPLATE and its items) for a catalogue
// entry, in 16-bit words.
std::vector<WORD> build_dialog_template(const DialogTemplate& tpl);

// The window styles a control kind of the catalogue gets, and the window
// class it is made of.
struct ControlStyle {
  DWORD style;
  DWORD ex_style;
  const wchar_t* class_name;
};
ControlStyle control_style(const ControlTemplate& control);

// Titles and progress bar positions that a dialog's thread sets faster than
// this reach the screen at most once per period: the latest of each, in the
// order they were set, at the thread's next pump or tick after the period;
// any other change to the dialog first puts them on the screen. A caption or
// bar repaint per transferred block would cost more than the block.
inline constexpr unsigned kRefreshPeriodMs = 20;

// Dialog window styles of every template.
inline constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// UTF-8 (the core's texts) to UTF-16 and back.
std::wstring widen(const char* text);
std::string narrow(const wchar_t* text);

}  // namespace zuv::win32
