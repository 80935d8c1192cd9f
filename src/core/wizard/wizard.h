// The one sequence a run goes through, from the welcome dialog to the moment
// the listener thread owns the run.
#pragma once

#include "port/windowing.h"

namespace zuv {

// The entry point's sequence. Returns 0 (the process exit status) on the
// endings that return; after the device has been told to fetch the image it
// never returns.
int run_wizard(ProgramInstance instance);

// The welcome dialog's procedure: its two buttons choose the mode and end it
// with 1, its close box ends it with 0; every other command, the cancel key's
// command 2 among them, leaves it open.
ProcResult welcome_dialog_proc(DialogHandle dialog, const DialogEvent& event);

}  // namespace zuv
