// The recovery branch of the wizard: the serial dialog, the discovery of the
// device under the modal connecting dialog, and the upgrade command.
#pragma once

#include <cstdint>

#include "port/windowing.h"

namespace zuv {

// The recovery branch of the wizard: serial dialog, then the discovery under
// the modal connecting dialog. Returns 1 with device_info and device_address
// taken from the reply, or 0 when the user cancelled the serial dialog (the
// other endings end the process themselves).
int run_recovery_branch();

// Sends the upgrade command naming the listener port and the transfer file.
void send_recovery_command(std::uint16_t listener_port);

// Procedure of the serial dialog 142: Continue (1) stores the typed serial
// number, the device label, a fresh transfer file name and the chosen local
// address and ends the dialog with 1; Cancel ends it with 0.
ProcResult serial_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// The discovery worker that the connecting dialog starts on a new thread with
// itself as the argument: drives timer 1000, runs the discovery exchange and
// sends the dialog command 1 (found) or 2 (not found). Returns the exchange's
// result.
int run_discovery(void* dialog);

// Timer 1000 of the connecting dialog: the next of the 101 bar positions.
void discovery_timer_tick(DialogHandle dialog, int timer_id);
inline constexpr int kDiscoveryTimerId = 1000;
inline constexpr std::uint32_t kDiscoveryTimerPeriodMs = 100;

}  // namespace zuv
