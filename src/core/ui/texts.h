// Every long text that the dialog procedures put into their dialogs, in one
// place: the welcome, warning, address, serial, password, confirm, waiting
// and success dialogs' texts.
#pragma once

namespace zuv::texts {

// Dialog 141, control ids::welcome::kText.
inline constexpr const char* kWelcome =
    "Welcome to the Kelvro Firmware Upgrade Utility!\r\n\r\nTo begin, select the [Upgrade "
    "Firmware]\r\noption if you would like upgrade the fimrware\r\non a normal ZUV "
    "unit.\r\n\r\nIf your ZUV has a corrupted image and the\r\nStatus LED is blinking "
    "irratically, select\r\nthe [Recover Firmware] option and follow the\r\non-screen "
    "instructions.";

// Dialog 139, control ids::warning::kText (two blanks after "service." and
// "proceeding.").
inline constexpr const char* kWarning =
    "WARNING: Forcing a firmware upgrade on your ZUV\r\nwithout prior approval from your "
    "service provider or\r\nnetwork administrator may cause interruption to your\r\nservice.  "
    "If your ZUV is managed by a service\r\nprovider who retains administrative control of "
    "the\r\ndevice, please contact the service provider for\r\nauthorization before "
    "proceeding.  In such cases, the\r\nmost current, approved for service firmware "
    "is\r\nautomatically provided by your service provider without\r\nany onus on the end "
    "user to upgrade manually.";

// Dialogs 101 and 168: ids::address::kHeading, and ids::address::kHelp by
// product family.
inline constexpr const char* kAddressHeading = "This program will upgrade your ZUV\r\nfirmware to:";
// Shown when phone_family is 1, which places it in dialog 168. Its control breaks lines only at
// "\r\n", so every line is broken by hand to fit the 144-unit-wide help box. The text has seven
// lines, the blank one included; at 8 vertical dialog units per line of the 8-point font that
// needs 56 units, inside the 59-unit box height.
inline constexpr const char* kAddressHelpPhone =
    "To proceed, please provide the IP address\r\nof your ZUV. To find out the IP address "
    "of\r\nyour ZUV, press the I button on the phone,\r\nselect \"Network\" option, and check "
    "the\r\nvalue of \"Current IP\". For example, 10.1.0.13\r\n\r\nPlease enter IP address of "
    "your ZUV:";
// Shown for every other phone_family, which places it in dialog 101. There it must fit a help box
// 139 units wide and 56 high. Its seven lines, the blank one included, take exactly 56 units at 8
// vertical dialog units per line, so one more line would fall outside the box.
inline constexpr const char* kAddressHelpAdapter =
    "To proceed, please provide the IP address\r\nof your ZUV. To find out the IP "
    "address\r\nof your ZUV, using a telephone handset,\r\nenter * * * *, option 110#, and "
    "write down\r\nthe value. For example, 10.1.0.123\r\n\r\nPlease enter IP address of your "
    "ZUV:";

// Dialog 142: ids::serial::kHeading, and ids::serial::kHelp by product family
// (both help texts end with a line break).
inline constexpr const char* kRecoveryHeading =
    "You can use this utility to recover a ZUV unit\r\nwith a corrupted firmware image to:";
// Meant for the 159 by 81 help box of dialog 142, whose control breaks only at "\r\n", so each
// line is sized by hand. The ten lines before the final break take 80 vertical dialog units, one
// unit less than the box height.
inline constexpr const char* kRecoveryHelpPhone =
    "Before proceeding, please confirm that the IP\r\nPhone screen is showing the "
    "message:\r\n\"S.O.S. Phone In Recovery Mode\"\r\nOtherwise, restart this utility and "
    "select the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide the serial "
    "number of the ZUV unit.\r\nThe serial number is printed on the bar code\r\nlabel located "
    "at the back cover of the unit.\r\nPlease also make sure that the ZUV is in the\r\nsame "
    "subnet as this PC.\r\n";
// Fits the same 159 by 81 help box of dialog 142 as the phone text, with ten hand-broken lines
// taking 80 units before the final break. It is worded for units that report recovery mode by the
// Status LED rather than by a phone screen.
inline constexpr const char* kRecoveryHelpAdapter =
    "Before proceeding, please confirm that the ZUV's\r\nStatus LED is blinking repeatedly "
    "with the pattern:\r\nshort-short-short-long-long-short-short-short.\r\nOtherwise, restart "
    "this utility and select the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide "
    "the serial number of the ZUV unit.\r\nThe serial number is printed on the bar "
    "code\r\nlabel located at the back cover of the unit.\r\nPlease also make sure that the "
    "ZUV is in the\r\nsame subnet as this PC.\r\n";

// Dialog 104, control ids::password::kHelp.
inline constexpr const char* kPasswordHelp =
    "This ZUV requires a password in order to be\r\nupgraded. If you do not have "
    "administrator's\r\nprivileges for this unit, please contact your\r\nService Provider or "
    "network administrator,\r\nbefore proceeding.\r\n\r\nYou must provide the ZUV "
    "administrator's\r\npassword to upgrade. If you are the administrator\r\nand forgot the "
    "password, you may perform a\r\nfactory reset by entering * * * *, option 46019#,\r\nand "
    "value 1 from a telephone connected to the\r\nunit to be upgraded.\r\n\r\n* * * * * * * * * "
    "* *  Warning  * * * * * * * * * * *\r\nAll settings will revert to default values\r\nafter "
    "factory reset!  You may not be able to\r\nreestablish service after completing this "
    "upgrade\r\nwithout first reentering service configuration\r\ninformation.";

// Dialog 103, control ids::confirm::kText.
inline constexpr const char* kConfirm =
    "The following information was extracted\r\nfrom your ZUV. Please click \"Upgrade\"\r\nif "
    "you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";

// Dialog 114, control ids::waiting::kText.
inline constexpr const char* kWaiting =
    "Firmware upload will begin when the ZUV is idle, where the ZUV will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\nIf firmware download does not start, please check that you have done "
    "the following: a) Hangup properly all the phones attached to the ZUV, b) Disable any "
    "firewall software (such as Internet Connection Firewall) on this PC, and c) Make sure that "
    "this PC and the ZUV are on the same LAN subnet; it will not work for example if this PC is "
    "behind a router while the ZUV is in front of it.";

// Dialog 111, control ids::success::kText.
inline constexpr const char* kSuccess =
    "Your ZUV has been successfully\r\nupgraded to the version shown\r\nbelow.";

}  // namespace zuv::texts
