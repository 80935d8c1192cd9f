// Dialog operations shared by every part of the program: centring, progress
// bars, message pumping, the connecting dialog, the two cancel-only progress
// dialogs and the opening of the waiting dialog.
#pragma once

#include <cstdint>

#include "port/windowing.h"

namespace zuv {

// Moves the window to the middle of the primary screen (halving by arithmetic
// shift, so it rounds toward minus infinity) and raises it.
void centre_window(DialogHandle window);

// Range 0..max of the dialog's progress bar 1010; max is a 16-bit value.
void set_progress_range(DialogHandle dialog, std::uint16_t max);
void set_progress_position(DialogHandle dialog, int value);

// Delivers the dialog's pending messages without waiting (one, or all).
void pump_dialog_messages(DialogHandle dialog, bool at_most_one);

// The worker that a connecting dialog starts on a new thread, with the dialog
// as its argument.
using DiscoveryWorker = int (*)(void* dialog);

// The connecting dialog 105, its bar ranging 0..kConnectingBarMax. Its
// creation parameter is a ConnectingDialogParam or nullptr (no worker).
inline constexpr int kConnectingBarMax = 100;
struct ConnectingDialogParam {
  DiscoveryWorker discovery;  // started at initialisation unless nullptr
};
ProcResult connecting_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// Dialogs 110 and 114: Cancel ends the run with "Upgrade Failed: User Abort".
ProcResult cancel_only_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// The waiting dialog 114 as the TFTP listener opens it on its own thread:
// created and shown (its handle kept in the session), the bar at 0 of
// kWaitingBarMax, and the waiting text.
inline constexpr int kWaitingBarMax = 1000;
DialogHandle open_waiting_dialog();

}  // namespace zuv
