// zuv-upgrade-scaled: the desktop program on the scaled clock of the whole
// runs (support/transfer_clock.h): real time up to the end of the transfer,
// 25 times real time after it, so that the wait for the device's restart
// takes two seconds instead of fifty. For the screen-reader walk.
#include "frontend/qt/program.h"
#include "support/transfer_clock.h"

int main(int argc, char** argv) {
  zuv::test::use_transfer_clock(1, 25);
  return zuv::qt::run_program(argc, argv);
}
