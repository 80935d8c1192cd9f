/*
 * Checks the static dialog and icon catalogue. Every template is cross-checked for unique ids,
 * positive size, controls that stay inside it, a consistent default button and icon references
 * that resolve. Specific default buttons, tab stops, texts and flags are then looked up by id.
 * Each icon's rows are checked for width, a see-through mask and its palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/ui/catalogue.h"

namespace zuv {
namespace {

TEST(Catalogue, HoldsElevenConsistentTemplates) {
  std::set<int> ids;
  for (const DialogTemplate& t : dialog_catalogue()) {
    SCOPED_TRACE(t.id);
    // insert().second is false when the id was already in the set, so a repeated template id fails
    // here; SCOPED_TRACE above tags every failure with the template it came from.
    EXPECT_TRUE(ids.insert(t.id).second) << "duplicate template";
    EXPECT_GT(t.width, 0);
    EXPECT_GT(t.height, 0);
    std::set<int> controls;
    int defaults = 0;
    for (const ControlTemplate& c : t.controls) {
      // Controls carrying kNoControlId are exempt from the uniqueness check, so several may share
      // it; only real ids must be distinct within one dialog.
      if (c.id != kNoControlId) {
        EXPECT_TRUE(controls.insert(c.id).second) << c.id;
      }
      // Right edges may overhang the dialog width by one unit: a control at x 10 of width 91
      // passes in a dialog 100 wide, but width 92 fails.
      EXPECT_LE(c.x + c.width, t.width + 1) << "control " << c.id << " leaves the dialog";
      // Drop-down lists are exempt from the bottom-edge check; every other kind must end within
      // the dialog height.
      if (c.kind != ControlKind::DropDownList) {
        EXPECT_LE(c.y + c.height, t.height) << "control " << c.id << " leaves the dialog";
      }
      if (c.kind == ControlKind::DefaultPushButton) {
        ++defaults;
        EXPECT_EQ(c.id, t.default_button);
      }
      if (c.kind == ControlKind::Icon) {
        EXPECT_NE(find_icon(c.icon_id), nullptr);
      }
    }
    // A default_button of 0 means the dialog has none, so no control may be a default push button;
    // otherwise exactly one must be.
    EXPECT_EQ(defaults, t.default_button == 0 ? 0 : 1);
  }
  // The catalogue must hold exactly these eleven ids, no more and no fewer.
  EXPECT_EQ(ids, (std::set<int>{101, 103, 104, 105, 110, 111, 114, 139, 141, 142, 168}));
}

TEST(Catalogue, DefaultButtonsAndTabStopsFollowTheLayout) {
  EXPECT_EQ(find_template(kDlgWarning)->default_button, kIdCancel);
  EXPECT_EQ(find_template(kDlgConnecting)->default_button, 0);
  EXPECT_EQ(find_template(kDlgWelcome)->default_button, 1028);
  const DialogTemplate& warning = *find_template(kDlgWarning);
  EXPECT_FALSE(is_tab_stop(*find_control(warning, 1021)));
  const DialogTemplate& confirm = *find_template(kDlgConfirm);
  EXPECT_TRUE(is_tab_stop(*find_control(confirm, 1002)));  // read-only fields are tab stops
  EXPECT_FALSE(is_tab_stop(*find_control(*find_template(kDlgUpload), kIdProgress)));
  // Looking up kNoControlId yields null rather than the first control that carries it.
  EXPECT_EQ(find_control(confirm, kNoControlId), nullptr);
  // The trailing blank is part of the catalogue text and must be kept.
  EXPECT_STREQ(find_control(*find_template(kDlgWelcome), 1028)->text, "Upgrade Firmware ");
  const ControlTemplate* serial = find_control(*find_template(kDlgSerial), 1027);
  EXPECT_TRUE(serial->flags & kFlagUpperCase);
  EXPECT_TRUE(find_control(*find_template(kDlgPassword), 1005)->flags & kFlagPassword);
}

TEST(Icons, AreThirtyTwoSquareInSixteenColoursWithAMask) {
  for (int id : {kIconAdapter, kIconPhone}) {
    const IconPicture* icon = find_icon(id);
    ASSERT_NE(icon, nullptr) << id;
    int see_through = 0;
    std::set<int> colours;
    // Each row is a string with one character per pixel; '.' is the only character allowed to have
    // no palette index, and it marks a see-through pixel.
    for (const char* row : icon->rows) {
      ASSERT_EQ(std::strlen(row), 32u);
      for (const char* p = row; *p; ++p) {
        int index = icon_palette_index(*p);
        if (index < 0) {
          ASSERT_EQ(*p, '.');
          ++see_through;
        } else {
          colours.insert(index);
        }
      }
    }
    EXPECT_GT(see_through, 0);
    EXPECT_TRUE(colours.count(10)) << "both icons show a green light or display";
  }
}

}  // namespace
}  // namespace zuv
