// Runs the recovery branch of the wizard in a scenario child whose sockets
// live in the lab's PC namespace, against a responder in a device namespace.
#pragma once

#include <functional>
#include <string>

#include "recovery_lab.h"
#include "support/scenario.h"

namespace zuv::test {

// The recovery help texts as the transcript shows them.
extern const char* const kAdapterHelpLine;
extern const char* const kPhoneHelpLine;
inline constexpr const char* kNotFoundBox =
    "box task-modal - \"ZUV Firwmare Upgrade Error\" \"Recovery Failed: Cannot find the "
    "specified device!\"";

// In the child: enters the PC namespace, prepares the session (image, the PC
// addresses of links 0 and 1, the scaled clock), starts a responder on
// responder_link (none when answer is empty) and runs `body`.
ScenarioResult run_in_lab(const NetLab& lab, const std::string& script, int responder_link,
                          Responder::Answer answer, const std::function<int()>& body,
                          int timeout_seconds = 120);

}  // namespace zuv::test
