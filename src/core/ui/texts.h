// The long texts that the dialog procedures put into their dialogs, in one
// place, so that every tool showing the dialogs (screenshots included) shows
// exactly what a run shows.
#pragma once

namespace zuv::texts {

// Dialog 141, control 1031.
inline constexpr const char* kWelcome =
    "Welcome to the Kelvro Firmware Upgrade Utility!\r\n\r\nTo begin, select the [Upgrade "
    "Firmware]\r\noption if you would like upgrade the fimrware\r\non a normal ZUV "
    "unit.\r\n\r\nIf your ZUV has a corrupted image and the\r\nStatus LED is blinking "
    "irratically, select\r\nthe [Recover Firmware] option and follow the\r\non-screen "
    "instructions.";

// Dialog 139, control 1021 (two blanks after "service." and "proceeding.").
inline constexpr const char* kWarning =
    "WARNING: Forcing a firmware upgrade on your ZUV\r\nwithout prior approval from your "
    "service provider or\r\nnetwork administrator may cause interruption to your\r\nservice.  "
    "If your ZUV is managed by a service\r\nprovider who retains administrative control of "
    "the\r\ndevice, please contact the service provider for\r\nauthorization before "
    "proceeding.  In such cases, the\r\nmost current, approved for service firmware "
    "is\r\nautomatically provided by your service provider without\r\nany onus on the end "
    "user to upgrade manually.";

// Dialog 103, control 1007.
inline constexpr const char* kConfirm =
    "The following information was extracted\r\nfrom your ZUV. Please click \"Upgrade\"\r\nif "
    "you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";

// Dialog 114, control 1032.
inline constexpr const char* kWaiting =
    "Firmware upload will begin when the ZUV is idle, where the ZUV will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\nIf firmware download does not start, please check that you have done "
    "the following: a) Hangup properly all the phones attached to the ZUV, b) Disable any "
    "firewall software (such as Internet Connection Firewall) on this PC, and c) Make sure that "
    "this PC and the ZUV are on the same LAN subnet; it will not work for example if this PC is "
    "behind a router while the ZUV is in front of it.";

// Dialog 111, control 1007.
inline constexpr const char* kSuccess =
    "Your ZUV has been successfully\r\nupgraded to the version shown\r\nbelow.";

}  // namespace zuv::texts
