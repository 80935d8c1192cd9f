// The desktop program: QApplication on the first thread, the wizard on a
// second one.
#pragma once

namespace zuv::qt {

struct ProgramHooks {
  // Called on the GUI thread when the first dialog has been painted.
  void (*first_dialog_painted)() = nullptr;
};

// Runs the program: says so and returns 1 when there is no display to open
// windows on; otherwise never returns (the wizard ends the process with
// status 0).
int run_program(int argc, char** argv, const ProgramHooks* hooks = nullptr);

}  // namespace zuv::qt
