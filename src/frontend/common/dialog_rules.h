// What every windowing front end (Qt, Win32, scripted) does alike around the
// core's dialogs: which command a key gives, how the close box reaches the
// procedure, what a read-only field holds, and how a text is copied out to
// the core. Each front end calls these instead of deciding for itself.
#pragma once

#include <string>
#include <string_view>

#include "core/ui/catalogue.h"
#include "port/windowing.h"

namespace zuv {

enum class DialogKey { Enter, Escape };

// The command a key gives in a dialog, or 0 for none. Enter gives the
// template's default button, whichever control has the focus (none in a
// template without one). Escape gives command 2 (Cancel) in every modal
// dialog, whether or not it has a Cancel button: the procedure decides what
// it means there. A modeless dialog's pump does not translate either key
// into a command.
int key_command(const DialogTemplate& tpl, DialogKey key, bool modal);

// The close box: the procedure is told Close; one that does not handle it is
// sent command 2 (Cancel), unless the dialog is gone by then. still_alive()
// says whether it still exists.
template <class StillAlive>
void deliver_close(DialogHandle dialog, DialogProc proc, StillAlive still_alive) {
  if (proc(dialog, DialogEvent{DialogEventKind::Close, 0, nullptr}) == ProcResult::NotHandled &&
      still_alive())
    proc(dialog, DialogEvent{DialogEventKind::Command, kIdCancel, nullptr});
}

// The control that has the keyboard focus when a dialog opens and its
// procedure did not set it: the first tab stop of the template, or nullptr.
const ControlTemplate* default_focus(const DialogTemplate& tpl);

// The text a read-only field holds for a text the core sets: a multi-line
// field breaks lines only at "\r\n" (a lone "\r" or "\n" becomes a blank); a
// single-line field shows every line break ("\r\n", "\r" or "\n") as one
// blank. What the field gives back when read is this text. Other kinds of
// control hold the text as it is.
std::string read_only_field_text(std::string_view text, ControlKind kind);

// Copies a control's text out to the core: at most capacity - 1 bytes and a
// zero byte after them, never ending inside a UTF-8 sequence. Returns the
// number of bytes copied; a capacity of 0 or less (or no buffer) copies
// nothing.
int copy_text_out(std::string_view text, char* out, int capacity);

}  // namespace zuv
