// Every dialog of the catalogue opened as a run shows it, by the procedures
// and openings of the program itself, with what a user would have typed: for
// the screenshot tools of the front ends. Uses only the core and the
// windowing port, so every front end renders the same samples.
#pragma once

#include <span>

#include "port/windowing.h"

namespace zuv::samples {

struct Sample {
  int id;
  const char* name;  // for file names
};

// The catalogue's dialogs in the order of a run.
std::span<const Sample> dialog_samples();

// The failure message of the sample message box (the program's own).
extern const char* const kSampleFailure;

// Prepares the session as a run has it when the dialogs show (start-up done,
// a device address typed). Call once, on the thread that opens the samples.
void prepare_session();

// Opens the sample of a dialog on the calling thread, shown and centred, and
// leaves it open (the caller destroys it).
DialogHandle open_sample(int id);

}  // namespace zuv::samples
