// User-interface operations shared by every part of the program: failure
// reports, the process end, centring, progress bars, message pumping, the two
// shared dialog procedures and the trace hook.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "port/windowing.h"

namespace zuv {

inline constexpr const char* kErrorCaption = "ZUV Firwmare Upgrade Error";

// Task-modal box without owner: the message with the caption, or with
// kErrorCaption when caption is nullptr. Returns when dismissed. Any thread.
void report_failure(const char* message, const char* caption = nullptr);

// report_failure with the message, then the process ends with status 0.
[[noreturn]] void fail_and_exit(const char* message);

// A plain (not task-modal) box with one OK button, owned by owner or none.
void plain_message_box(DialogHandle owner, const char* text, const char* caption);

// Moves the window to the middle of the primary screen (halving by arithmetic
// shift, so it rounds toward minus infinity) and raises it.
void centre_window(DialogHandle window);

// Range 0..max of the dialog's progress bar 1010; max is a 16-bit value.
void set_progress_range(DialogHandle dialog, std::uint16_t max);
void set_progress_position(DialogHandle dialog, int value);

// Delivers the dialog's pending messages without waiting (one, or all).
void pump_dialog_messages(DialogHandle dialog, bool at_most_one);

// The connecting dialog 105. Its creation parameter is a
// ConnectingDialogParam or nullptr.
struct ConnectingDialogParam {
  int start_discovery;  // 1: start the discovery worker on a new thread
};
ProcResult connecting_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// The worker that the connecting dialog starts when its opener asks for a
// discovery. The recovery link installs it; until then nothing is started.
using DiscoveryWorker = int (*)(void* dialog);
void set_discovery_worker(DiscoveryWorker worker);

// Dialogs 110 and 114: Cancel ends the run with "Upgrade Failed: User Abort".
ProcResult cancel_only_dialog_proc(DialogHandle dialog, const DialogEvent& event);

// printf-style diagnostics. Discarded unless a sink is installed (only tests
// install one); the shipped program never does.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
using TraceSink = void (*)(const char* text);
void set_trace_sink(TraceSink sink);

}  // namespace zuv
