// zuv-upgrade: the firmware upgrade utility on the Linux desktop.
#include "frontend/qt/program.h"

int main(int argc, char** argv) { return zuv::qt::run_program(argc, argv); }
