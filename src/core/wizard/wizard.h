// The one sequence a run goes through, from the welcome dialog to the moment
// the listener thread owns the run, and the procedures of its own dialogs.
#pragma once

#include "port/windowing.h"

namespace zuv {

// The entry point's sequence. Returns 0 (the process exit status) on the
// endings that return; after the device has been told to fetch the image it
// never returns.
int run_wizard(ProgramInstance instance);

// The welcome dialog 141: the welcome text; Upgrade Firmware or Recover
// Firmware sets the session's mode and ends it with 1; only the close box
// ends it with 0. Every other command, the cancel key's command 2 among
// them, leaves it open.
ProcResult welcome_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// The warning dialog 139: the product in its title, the warning text, the
// focus on Cancel. Continue ends it with 1, Cancel with 0.
ProcResult warning_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// The confirm dialog 103: the image's version in its title, the confirmation
// text and the session's device fields. Upgrade ends it with 1, Cancel with 0.
ProcResult confirm_dialog_proc(DialogHandle dialog, const DialogEvent& event);

}  // namespace zuv
