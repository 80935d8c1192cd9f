// The dialog templates checked against a second, independent statement of
// them: every template's caption, size and default button, and every
// control's id, kind, text, position, size and style, written as the rows of
// a layout table rather than copied from the catalogue's own source; and
// every long text the dialogs show, byte for byte, read back from dialogs
// opened as a run opens them. A wrong value in either fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "frontend/samples/dialog_samples.h"
#include "frontend/script/script.h"

namespace zuv {
namespace {

// One control row: "id | kind | text | x, y | w x h | styles". An id of "-"
// marks a label or an icon without one; "~" in a text stands for a blank
// that must not be lost at the end of a row; an icon's text is its icon id.
struct GoldenDialog {
  // Template id looked up with find_template; it is also collected into the seen set, which is
  // compared with the whole catalogue.
  int id;
  // Expected caption, compared with EXPECT_STREQ.
  const char* caption;
  // Expected template size, compared with the catalogue's values as stored.
  int width, height;
  // Control id of the default button. It is 0 for the three progress dialogs, whose only button is
  // Cancel.
  int default_button;
  // Raw string of rows, one control per line in template order, split by parse_rows; blank lines
  // at either end are skipped.
  const char* rows;
};

// Eleven templates. The test fails if the catalogue lacks any of these ids or holds another one.
// Rows follow the catalogue's control order, because controls are compared by index. For example,
// the 141 row "Upgrade Firmware~" expects the text "Upgrade Firmware " with its trailing blank.
const GoldenDialog kGolden[] = {
    {141, "Kelvro Firmware Upgrade Utility", 192, 149, 1028, R"(
1029 | push button         | Recover Firmware  | 47, 126 | 93 x 14 |
1028 | default push button | Upgrade Firmware~ | 47, 105 | 93 x 14 |
1031 | read-only multi-line |                  | 17, 10  | 157 x 84 |
)"},
    {139, "ZUV-4100 Firmware Upgrade", 204, 143, 2, R"(
1    | push button          | Continue | 41, 116  | 50 x 14 |
2    | default push button  | Cancel   | 109, 116 | 50 x 14 |
1021 | read-only multi-line |          | 12, 13   | 189 x 95 | not a tab stop
)"},
    {101, "Enter ZUV IP Address", 158, 181, 1, R"(
1    | default push button   | OK              | 26, 126 | 50 x 14 |
2    | push button           | Cancel          | 79, 126 | 50 x 14 |
1007 | read-only multi-line  |                 | 13, 6   | 139 x 16 |
1008 | read-only multi-line  |                 | 13, 42  | 139 x 56 |
1015 | read-only single-line |                 | 37, 28  | 89 x 14 |
1017 | drop-down list        |                 | 63, 153 | 79 x 80 |
-    | label                 | Your IP Address | 9, 156  | 52 x 8  | left
-    | icon                  | 106             | 119, 18 | 20 x 20 |
1000 | IPv4 address field    |                 | 26, 103 | 103 x 15 |
)"},
    {168, "Dialog", 165, 178, 1, R"(
1    | default push button   | OK              | 34, 132 | 50 x 14 |
2    | push button           | Cancel          | 87, 132 | 50 x 14 |
1007 | read-only multi-line  |                 | 15, 8   | 139 x 16 |
1008 | read-only multi-line  |                 | 15, 44  | 144 x 59 |
1015 | read-only single-line |                 | 39, 30  | 89 x 14 |
1017 | drop-down list        |                 | 71, 159 | 79 x 80 |
-    | label                 | Your IP Address | 17, 162 | 52 x 8  | left
-    | icon                  | 106             | 121, 20 | 21 x 20 |
1000 | IPv4 address field    |                 | 34, 108 | 103 x 15 |
)"},
    {142, "ZUV Firmware Recovery", 186, 215, 1, R"(
1    | default push button  | Continue | 32, 193  | 50 x 14 |
2    | push button          | Cancel   | 104, 193 | 50 x 14 |
-    | label                | Enter the serial number of your ZUV: | 16, 137 | 117 x 11 | left
1027 | entry field          |                 | 41, 151 | 105 x 14 | border, upper case
1017 | drop-down list       |                 | 76, 174 | 79 x 80  |
-    | label                | Your IP Address | 22, 177 | 52 x 8   | left
1030 | read-only multi-line |                 | 14, 47  | 159 x 81 |
1031 | read-only multi-line |                 | 14, 12  | 158 x 19 |
1032 | read-only multi-line |                 | 14, 33  | 145 x 12 |
)"},
    {105, "Connecting with ZUV", 186, 55, 0, R"(
2    | push button  | Cancel | 65, 34 | 50 x 14  |
1010 | progress bar |        | 22, 10 | 141 x 14 | border
)"},
    {104, "Enter Password Information", 191, 236, 1, R"(
1    | default push button  | OK       | 32, 210  | 50 x 14 |
2    | push button          | Cancel   | 104, 210 | 50 x 14 |
1003 | entry field          |          | 68, 168  | 85 x 14 | border
1005 | entry field          |          | 68, 186  | 85 x 14 | border, masked
-    | label                | User     | 18, 170  | 44 x 8  | right
-    | label                | Password | 18, 191  | 44 x 8  | right
1007 | read-only multi-line |          | 15, 9    | 165 x 152 |
)"},
    {103, "Confirm Upgrade", 172, 170, 1, R"(
1    | default push button   | Upgrade | 29, 146 | 50 x 14 |
2    | push button           | Cancel  | 83, 146 | 50 x 14 |
1002 | read-only single-line |         | 78, 47  | 67 x 14 | border
1003 | read-only single-line |         | 78, 64  | 67 x 14 | border
1004 | read-only single-line |         | 78, 81  | 67 x 14 | border
1005 | read-only single-line |         | 78, 98  | 67 x 14 | border
1006 | read-only single-line |         | 78, 115 | 67 x 14 | border
-    | label | Serial Number    | 0, 50  | 72 x 8 | right
-    | label | MAC Address      | 0, 67  | 72 x 8 | right
-    | label | Software Version | 0, 84  | 72 x 8 | right
-    | label | Hardware Version | 0, 101 | 72 x 8 | right
-    | label | Product Name     | 0, 118 | 72 x 8 | right
1007 | read-only multi-line  |         | 12, 6   | 142 x 35 |
)"},
    {114, "Waiting For Firmware Download Request From ZUV", 294, 135, 0, R"(
2    | push button  | Cancel | 119, 114 | 50 x 14  |
1010 | progress bar |        | 59, 91   | 170 x 14 | border
1032 | label        |        | 14, 9    | 266 x 74 | left
)"},
    {110, "Uploading Firmware To ZUV", 244, 77, 0, R"(
2    | push button  | Cancel | 95, 52 | 50 x 14  |
1010 | progress bar |        | 17, 35 | 206 x 8  | border
-    | label | Please do not unplug the power of your ZUV until the Status Light stops blinking | 53, 12 | 137 x 22 | centred
)"},
    {111, "ZUV Upgrade Successful!", 174, 119, 1, R"(
1    | default push button   | OK             | 61, 94 | 50 x 14  |
1004 | read-only single-line |                | 37, 69 | 96 x 14  | border, centred
1007 | read-only multi-line  |                | 31, 9  | 111 x 33 |
-    | label                 | www.kelvro.com | 78, 47 | 53 x 8   | left
)"},
};

// One parsed row. The defaults stand for a control with no id, no text and no styles; kind_named
// falls back to Label after reporting an unknown name.
struct GoldenControl {
  int id = kNoControlId;
  ControlKind kind = ControlKind::Label;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  std::uint16_t flags = kFlagNone;
};

// Strips blanks at both ends first and only then turns each ~ into a blank. A ~ therefore keeps a
// trailing blank that trimming would otherwise drop. Only blanks are stripped; tabs and other
// white space stay.
std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c == '~') c = ' ';
  return out;
}

// Maps a kind name to ControlKind by exact match. An unknown name records a non-fatal failure and
// returns Label, so the rest of the table is still checked.
ControlKind kind_named(const std::string& name) {
  static const struct {
    const char* name;
    ControlKind kind;
  } kKinds[] = {
      {"push button", ControlKind::PushButton},
      {"default push button", ControlKind::DefaultPushButton},
      {"read-only multi-line", ControlKind::ReadOnlyMultiLine},
      {"read-only single-line", ControlKind::ReadOnlySingleLine},
      {"entry field", ControlKind::Entry},
      {"drop-down list", ControlKind::DropDownList},
      {"label", ControlKind::Label},
      {"icon", ControlKind::Icon},
      {"IPv4 address field", ControlKind::Ipv4Field},
      {"progress bar", ControlKind::ProgressBar},
  };
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  ADD_FAILURE() << "unknown kind in the golden table: " << name;
  return ControlKind::Label;
}

// Turns a comma list of style names into the OR of their flags, and empty items add nothing. For
// "border, upper case" the items trim to "border" and "upper case", giving kFlagBorder |
// kFlagUpperCase. An unknown item fails the test but leaves the flags unchanged.
std::uint16_t styles_named(const std::string& list) {
  static const struct {
    const char* name;
    std::uint16_t flag;
  } kStyles[] = {
      {"border", kFlagBorder},       {"upper case", kFlagUpperCase},
      {"masked", kFlagPassword},     {"not a tab stop", kFlagNoTabStop},
      {"left", kFlagAlignLeft},      {"right", kFlagAlignRight},
      {"centred", kFlagAlignCentre},
  };
  std::uint16_t flags = kFlagNone;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = trim(item);
    if (item.empty()) continue;
    bool known = false;
    for (const auto& s : kStyles)
      if (item == s.name) {
        // The OR promotes to int, hence the cast back to 16 bits.
        flags = static_cast<std::uint16_t>(flags | s.flag);
        known = true;
      }
    EXPECT_TRUE(known) << "unknown style in the golden table: " << item;
  }
  return flags;
}

// Splits each nonblank line at '|' into trimmed cells. A row without styles ends in '|' right
// after the size cell, and getline yields no empty field after a final delimiter. Such a row
// therefore gives five cells, and the sixth is added empty. A malformed row fails and is skipped,
// which then also makes the control count check fail.
std::vector<GoldenControl> parse_rows(const char* rows) {
  std::vector<GoldenControl> out;
  std::stringstream lines(rows);
  std::string line;
  while (std::getline(lines, line)) {
    if (trim(line).empty()) continue;
    std::vector<std::string> cells;
    std::stringstream cellin(line);
    std::string cell;
    while (std::getline(cellin, cell, '|')) cells.push_back(trim(cell));
    if (cells.size() == 5) cells.emplace_back();  // no styles
    EXPECT_EQ(cells.size(), 6u) << line;
    if (cells.size() != 6) continue;
    GoldenControl c;
    // "-" marks a control without an id and maps to kNoControlId. Other ids go through atoi, so a
    // mistyped id reads as 0 or as its leading digits.
    c.id = cells[0] == "-" ? kNoControlId : std::atoi(cells[0].c_str());
    c.kind = kind_named(cells[1]);
    c.text = cells[2];
    // sscanf must fill both numbers. The blank in the format matches any number of blanks,
    // including none.
    EXPECT_EQ(std::sscanf(cells[3].c_str(), "%d, %d", &c.x, &c.y), 2) << line;
    EXPECT_EQ(std::sscanf(cells[4].c_str(), "%d x %d", &c.width, &c.height), 2) << line;
    c.flags = styles_named(cells[5]);
    out.push_back(c);
  }
  return out;
}

// Compares every listed template field by field and each of its controls by index. It then checks
// the catalogue's id set against the listed ids, so an extra or missing template also fails.
TEST(CatalogueGolden, EveryTemplateAndControlIsAsLaidOut) {
  std::set<int> seen;
  for (const GoldenDialog& golden : kGolden) {
    SCOPED_TRACE("dialog " + std::to_string(golden.id));
    seen.insert(golden.id);
    const DialogTemplate* t = find_template(golden.id);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, golden.caption);
    EXPECT_EQ(t->width, golden.width);
    EXPECT_EQ(t->height, golden.height);
    EXPECT_EQ(t->default_button, golden.default_button);

    std::vector<GoldenControl> rows = parse_rows(golden.rows);
    // A count mismatch ends the whole test here, because comparing by index would otherwise pair
    // unrelated controls.
    ASSERT_EQ(t->controls.size(), rows.size()) << "controls in template order";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const GoldenControl& want = rows[i];
      const ControlTemplate& got = t->controls[i];
      SCOPED_TRACE("control #" + std::to_string(i) + " id " + std::to_string(want.id));
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.flags, want.flags);
      // For an icon the text cell holds the icon id. It is compared with icon_id, and the
      // control's text is not checked.
      if (want.kind == ControlKind::Icon) {
        EXPECT_EQ(got.icon_id, std::atoi(want.text.c_str()));
      } else if (want.text.empty()) {
        // Fields filled at run time carry no template text; the waiting
        // dialog's label is empty in its template.
        EXPECT_TRUE(got.text == nullptr || got.text[0] == '\0');
      } else {
        ASSERT_NE(got.text, nullptr);
        EXPECT_EQ(std::string(got.text), want.text);
      }
      // Every control but labels, icons, progress bars and the warning text
      // takes the focus by Tab.
      bool tab_stop = want.kind != ControlKind::Label && want.kind != ControlKind::Icon &&
                      want.kind != ControlKind::ProgressBar && !(want.flags & kFlagNoTabStop);
      // is_tab_stop must agree with the rule computed from the row. For example, kFlagNoTabStop
      // makes the 139 warning field false even though it is a read-only text field.
      EXPECT_EQ(is_tab_stop(got), tab_stop);
    }
  }
  // Built from dialog_catalogue() apart from the loop, so a template that kGolden leaves out is
  // still caught here.
  std::set<int> catalogue;
  for (const DialogTemplate& t : dialog_catalogue()) catalogue.insert(t.id);
  EXPECT_EQ(catalogue, seen) << "the catalogue holds exactly these eleven templates";
}

// The long texts, written out anew (line breaks as "\r\n"), and where each
// shows: the dialog, the product family it shows for (-1: either) and the
// control.
const char* const kWelcomeText =
    "Welcome to the Kelvro Firmware Upgrade Utility!\r\n\r\n"
    "To begin, select the [Upgrade Firmware]\r\n"
    "option if you would like upgrade the fimrware\r\non a normal ZUV unit.\r\n\r\n"
    "If your ZUV has a corrupted image and the\r\n"
    "Status LED is blinking irratically, select\r\n"
    "the [Recover Firmware] option and follow the\r\non-screen instructions.";

// Each text is compared as one whole string, so a changed word, a blank or a line break fails. The
// double blanks after some full stops are part of the expected bytes.
const char* const kWarningText =
    "WARNING: Forcing a firmware upgrade on your ZUV\r\n"
    "without prior approval from your service provider or\r\n"
    "network administrator may cause interruption to your\r\n"
    "service.  If your ZUV is managed by a service\r\n"
    "provider who retains administrative control of the\r\n"
    "device, please contact the service provider for\r\n"
    "authorization before proceeding.  In such cases, the\r\n"
    "most current, approved for service firmware is\r\n"
    "automatically provided by your service provider without\r\n"
    "any onus on the end user to upgrade manually.";

const char* const kConfirmText =
    "The following information was extracted\r\nfrom your ZUV. Please click \"Upgrade\"\r\n"
    "if you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";

const char* const kAddressHeading = "This program will upgrade your ZUV\r\nfirmware to:";

// Expected in control 1008 of template 168; template 101 carries the variant below.
const char* const kAddressHelpPhone =
    "To proceed, please provide the IP address\r\n"
    "of your ZUV. To find out the IP address of\r\n"
    "your ZUV, press the I button on the phone,\r\nselect \"Network\" option, and check the\r\n"
    "value of \"Current IP\". For example, 10.1.0.13\r\n\r\n"
    "Please enter IP address of your ZUV:";

// Expected in control 1008 of template 101.
const char* const kAddressHelpAdapter =
    "To proceed, please provide the IP address\r\nof your ZUV. To find out the IP address\r\n"
    "of your ZUV, using a telephone handset,\r\nenter * * * *, option 110#, and write down\r\n"
    "the value. For example, 10.1.0.123\r\n\r\nPlease enter IP address of your ZUV:";

const char* const kPasswordHelp =
    "This ZUV requires a password in order to be\r\n"
    "upgraded. If you do not have administrator's\r\n"
    "privileges for this unit, please contact your\r\n"
    "Service Provider or network administrator,\r\nbefore proceeding.\r\n\r\n"
    "You must provide the ZUV administrator's\r\n"
    "password to upgrade. If you are the administrator\r\n"
    "and forgot the password, you may perform a\r\n"
    "factory reset by entering * * * *, option 46019#,\r\n"
    "and value 1 from a telephone connected to the\r\nunit to be upgraded.\r\n\r\n"
    "* * * * * * * * * * *  Warning  * * * * * * * * * * *\r\n"
    "All settings will revert to default values\r\n"
    "after factory reset!  You may not be able to\r\n"
    "reestablish service after completing this upgrade\r\n"
    "without first reentering service configuration\r\ninformation.";

// Unlike the other texts it has no line breaks inside a paragraph, only the blank line between its
// two paragraphs.
const char* const kWaitingText =
    "Firmware upload will begin when the ZUV is idle, where the ZUV will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\n"
    "If firmware download does not start, please check that you have done the following: a) "
    "Hangup properly all the phones attached to the ZUV, b) Disable any firewall software "
    "(such as Internet Connection Firewall) on this PC, and c) Make sure that this PC and the "
    "ZUV are on the same LAN subnet; it will not work for example if this PC is behind a "
    "router while the ZUV is in front of it.";

const char* const kSuccessText =
    "Your ZUV has been successfully\r\nupgraded to the version shown\r\nbelow.";

const char* const kRecoveryHeading =
    "You can use this utility to recover a ZUV unit\r\nwith a corrupted firmware image to:";

// Expected in control 1030 of template 142 when phone_family is 1.
const char* const kRecoveryHelpPhone =
    "Before proceeding, please confirm that the IP\r\nPhone screen is showing the message:\r\n"
    "\"S.O.S. Phone In Recovery Mode\"\r\nOtherwise, restart this utility and select the\r\n"
    "[Upgrade Firmware] option. To continue, you must\r\n"
    "provide the serial number of the ZUV unit.\r\n"
    "The serial number is printed on the bar code\r\n"
    "label located at the back cover of the unit.\r\n"
    "Please also make sure that the ZUV is in the\r\nsame subnet as this PC.\r\n";

// Expected in control 1030 of template 142 when phone_family is 0.
const char* const kRecoveryHelpAdapter =
    "Before proceeding, please confirm that the ZUV's\r\n"
    "Status LED is blinking repeatedly with the pattern:\r\n"
    "short-short-short-long-long-short-short-short.\r\n"
    "Otherwise, restart this utility and select the\r\n"
    "[Upgrade Firmware] option. To continue, you must\r\n"
    "provide the serial number of the ZUV unit.\r\n"
    "The serial number is printed on the bar code\r\n"
    "label located at the back cover of the unit.\r\n"
    "Please also make sure that the ZUV is in the\r\nsame subnet as this PC.\r\n";

// One row of the long-text check. It names the dialog to open, the phone_family to force while
// opening it (-1 leaves the session's value), and the control that must then hold the text.
struct GoldenText {
  const char* name;
  int dialog;
  int phone_family;
  int control;
  const char* text;
};

// Thirteen rows. Only the two recovery_help rows force a family, since template 142 shows a
// different control 1030 text for phone_family 0 and 1. The address help instead differs by
// template, 101 or 168.
const GoldenText kGoldenTexts[] = {
    {"welcome", 141, -1, 1031, kWelcomeText},
    {"warning", 139, -1, 1021, kWarningText},
    {"confirm", 103, -1, 1007, kConfirmText},
    {"address_heading", 101, -1, 1007, kAddressHeading},
    {"address_heading_phone", 168, -1, 1007, kAddressHeading},
    {"address_help", 101, -1, 1008, kAddressHelpAdapter},
    {"address_help_phone", 168, -1, 1008, kAddressHelpPhone},
    {"password_help", 104, -1, 1007, kPasswordHelp},
    {"waiting", 114, -1, 1032, kWaitingText},
    {"success", 111, -1, 1007, kSuccessText},
    {"recovery_heading", 142, -1, 1031, kRecoveryHeading},
    {"recovery_help", 142, 0, 1030, kRecoveryHelpAdapter},
    {"recovery_help_phone", 142, 1, 1030, kRecoveryHelpPhone},
};

// gtest finds this overload by argument-dependent lookup, so failure messages name the row rather
// than dumping its bytes.
void PrintTo(const GoldenText& golden, std::ostream* out) { *out << golden.name; }

class LongTextGolden : public ::testing::TestWithParam<GoldenText> {};

// Opened as the screenshots open it, by the program's own procedure, the
// dialog holds the text to the byte.
TEST_P(LongTextGolden, ShowsExactlyTheText) {
  const GoldenText& golden = GetParam();
  script::clear();
  // The text is chosen when the dialog opens, so the saved value is put back right after opening.
  // This happens before any assertion can end the test and leave the session changed for later
  // rows.
  const int family = g_session.phone_family;
  if (golden.phone_family >= 0) g_session.phone_family = golden.phone_family;
  DialogHandle d = samples::open_sample(golden.dialog);
  g_session.phone_family = family;
  ASSERT_NE(d, nullptr);
  // Larger than any expected text. win_get_text copies at most 4095 characters and returns the
  // count, so a longer shown text would be cut and fail the comparison.
  char shown[4096];
  int n = win_get_text(d, golden.control, shown, static_cast<int>(sizeof shown));
  // Destroyed as soon as the text is copied, ahead of the comparison.
  win_destroy(d);
  EXPECT_EQ(std::string(shown, static_cast<std::size_t>(n)), std::string(golden.text));
}

// The generator turns each row's name into the test's name suffix, for example address_help_phone.
// gtest allows only letters, digits and underscores there, and every name here keeps to them.
INSTANTIATE_TEST_SUITE_P(Table, LongTextGolden, ::testing::ValuesIn(kGoldenTexts),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zuv
