// How the program tells the user of a failure: the task-modal failure report,
// the process end that follows most of them, and the plain box.
#pragma once

#include "port/windowing.h"

namespace zuv {

inline constexpr const char* kErrorCaption = "ZUV Firwmare Upgrade Error";
// The failure of every cancel that ends an upgrade (in recovery runs too).
inline constexpr const char* kUserAbort = "Upgrade Failed: User Abort";

// Task-modal box without owner: the message with the caption, or with
// kErrorCaption when caption is nullptr. Returns when dismissed. Any thread.
void report_failure(const char* message, const char* caption = nullptr);

// report_failure with the message, then the process ends with status 0.
[[noreturn]] void fail_and_exit(const char* message);

// A plain (not task-modal) box with one OK button, owned by owner or none.
void plain_message_box(DialogHandle owner, const char* text, const char* caption);

}  // namespace zuv
