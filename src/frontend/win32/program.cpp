// zuv-upgrade.exe: the firmware upgrade utility on Windows. The wizard runs on
// the first thread; every ending leaves with status 0.
#include <windows.h>

#include "core/wizard/wizard.h"
#include "port/system.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  zuv::sys_exit_process(zuv::run_wizard(instance));
}
