// A windowing implementation with no screen and no user, for programs that
// run the core without a front end (the TFTP benchmark's server). Modeless
// dialogs exist as records that keep their title; modal dialogs end at once
// with 0 (Cancel); message boxes go to stderr.
#pragma once

#include "port/windowing.h"

namespace zuv {

// Called with every title set on any dialog, after it has been kept.
using TitleHook = void (*)(int template_id, const char* title);
void null_windowing_set_title_hook(TitleHook hook);

}  // namespace zuv
