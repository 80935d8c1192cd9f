// The program zuv-upgrade, ending as soon as its first dialog (the welcome)
// has been painted: what the start-up benchmark times.
#include <cstdlib>

#include "frontend/qt/program.h"

int main(int argc, char** argv) {
  zuv::qt::ProgramHooks hooks;
  hooks.first_dialog_painted = [] { std::_Exit(0); };
  return zuv::qt::run_program(argc, argv, &hooks);
}
