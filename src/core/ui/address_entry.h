// Device address entry: dialogs 101 and 168, the dotted-quad parser, the
// local-address chooser and the transfer file name.
#pragma once

#include <cstdint>

#include "port/windowing.h"

namespace zuv {

// Parses a strict dotted quad ("." and "*" both separate). Always writes
// *address (0 unless the parse succeeds). 0 on success, else 1..5:
// 1 a number above 255, 2 more than four numbers, 3 fewer than four,
// 4 shorter than 7 or longer than 15 characters, 5 a character other than a
// digit, "." or "*".
int parse_dotted_quad(const char* text, std::uint32_t* address);

// One draw of the random generator into transfer_file_name as "/zuv%x.bin".
void make_transfer_file_name();

// Control 1017: the PC's addresses in list order, the first selected.
void fill_local_address_chooser(DialogHandle dialog);

// chosen_local_address := the selected entry of control 1017 (left alone when
// nothing is selected).
void read_local_address_choice(DialogHandle dialog);

// Procedure of dialogs 101 and 168.
ProcResult address_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// Runs the address dialog for the session's product family (168 for the phone
// family, else 101). 1 with a valid address, 0 when cancelled.
int run_address_dialog();

}  // namespace zuv
