// The check after the upload: the device page read again must show that the
// device now runs the image, before the success dialog may open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "port/windowing.h"

namespace zuv {

enum class Verification {
  Upgraded,       // the page reports a version, changed or the image's own
  NotResponding,  // nothing came back
  NoVersion,      // no page (an error status, any other bytes), or a page
                  // without a software version
  OldVersion,     // the page still reports the version from before the upload,
                  // which is not the image's
};

// Judges the answer to the check (the bytes of the last attempt, empty when
// nothing came back; its text ends at a zero byte) against the version the device reported before
// the upload and the image's version text. Versions are compared without the blanks and line breaks
// around them and without letter case. reported gets the version the page reports without those
// blanks (empty when none).
inline constexpr std::size_t kReportedVersionSize = 128;  // a device field
Verification judge_verification(std::string_view answer, std::string_view version_before,
                                std::string_view image_version,
                                char (&reported)[kReportedVersionSize]);

// The success dialog 111: the device label in its title, the success text and
// the software version of the refreshed device fields. OK ends it with 1, the
// close box with 0.
ProcResult success_dialog_proc(DialogHandle dialog, const DialogEvent& event);

inline constexpr const char* kNotRespondingAfterUpload =
    "Upgrade Failed: ZUV not responding after firmware upload";

// Reads the device page from device_address (the source of the read request)
// with the session's device query, clearing the device fields first so that
// only what this page shows can be shown, and ends with the success dialog
// or a failure box. Returns when either has been closed.
void verify_upgrade(std::uint32_t local_address, std::uint32_t device_address);

}  // namespace zuv
