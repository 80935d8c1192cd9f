// Device address entry: dialogs 101 and 168, and what the serial dialog
// shares with them (the local-address chooser, the image version line and
// the transfer file name).
#pragma once

#include "port/windowing.h"

namespace zuv {

// One draw of the random generator into transfer_file_name as "/zuv%x.bin".
void make_transfer_file_name();

// The local-address chooser: the PC's addresses in list order, the first
// selected.
void fill_local_address_chooser(DialogHandle dialog);

// chosen_local_address := the selected entry of the chooser (left alone when
// nothing is selected).
void read_local_address_choice(DialogHandle dialog);

// "Version %s" with the image's version text, into a control of the address
// or the serial dialog.
void show_image_version(DialogHandle dialog, int control_id);

// Procedure of dialogs 101 and 168.
ProcResult address_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// Runs the address dialog for the session's product family (168 for the phone
// family, else 101). 1 with a valid address, 0 when cancelled.
int run_address_dialog();

}  // namespace zuv
