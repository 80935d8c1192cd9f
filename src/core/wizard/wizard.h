// The one sequence a run goes through, from the welcome dialog to the moment
// the listener thread owns the run.
#pragma once

#include "port/windowing.h"

namespace zuv {

// The entry point's sequence. Returns 0 (the process exit status) on the
// endings that return; after the device has been told to fetch the image it
// never returns.
int run_wizard(ProgramInstance instance);

}  // namespace zuv
