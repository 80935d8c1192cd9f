// What the dialogs present to assistive technology, read through Qt's
// accessibility interfaces (what the platform's bridge passes on): the name
// each control gets from the text before it, for every dialog the way a run
// fills it (the screenshot samples), including the ones the screen-reader
// walk does not reach.
#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/ui/catalogue.h"
#include "frontend/qt/qt_frontend.h"
#include "frontend/samples/dialog_samples.h"
#include "port/windowing.h"
#include "qt_test_support.h"

namespace zuv::qt::test {
namespace {

// Opens the sample of a dialog on a core thread and keeps it open while the
// test looks at it.
class OpenSample {
 public:
  explicit OpenSample(int id)
      : core_([this, id] {
          samples::prepare_session();
          DialogHandle d = samples::open_sample(id);
          char sync[2];
          win_get_text(d, kIdCancel, sync, sizeof sync);
          handle_.store(d);
          while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          win_destroy(d);
        }) {
    wait_until([this] { return handle_.load() != nullptr; }, 5000);
  }
  ~OpenSample() {
    release_.store(true);
    core_.finish();
  }
  QWidget* window() const { return dialog_widget(handle_.load()); }

 private:
  std::atomic<DialogHandle> handle_{nullptr};
  std::atomic<bool> release_{false};
  CoreThread core_;
};

QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

struct NameCase {
  int dialog;
  int control;
  const char* name;
  // A drop-down: on Linux Qt names it by its current choice and gives its
  // label as a labelled-by relation.
  bool by_relation = false;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.dialog << "/" << c.control; }

class ControlName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ControlName, IsTheTextBeforeIt) {
  const NameCase& c = GetParam();
  OpenSample sample(c.dialog);
  ASSERT_NE(sample.window(), nullptr);
  QWidget* w = control_of(sample.window(), c.control);
  ASSERT_NE(w, nullptr);
  if (!c.by_relation) {
    EXPECT_EQ(accessible(w)->text(QAccessible::Name).toStdString(), c.name);
    return;
  }
  std::string labels;
  for (const auto& [label, relation] : accessible(w)->relations(QAccessible::Label))
    labels += label->text(QAccessible::Name).toStdString() + ";";
  EXPECT_EQ(labels, std::string(c.name) + ";");
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ControlName,
    ::testing::Values(
        // The label on the row, to the left.
        NameCase{kDlgPassword, 1003, "User"}, NameCase{kDlgPassword, 1005, "Password"},
        NameCase{kDlgConfirm, 1002, "Serial Number"}, NameCase{kDlgConfirm, 1006, "Product Name"},
        NameCase{kDlgSerial, 1017, "Your IP Address", true},
        NameCase{kDlgAddress, 1017, "Your IP Address", true},
        // The label above.
        NameCase{kDlgSerial, 1027, "Enter the serial number of your ZUV:"},
        // The last paragraph of the text above, line breaks as blanks.
        NameCase{kDlgAddress, 1000, "Please enter IP address of your ZUV:"},
        NameCase{kDlgAddressPhone, 1000, "Please enter IP address of your ZUV:"},
        NameCase{kDlgAddress, 1015, "This program will upgrade your ZUV firmware to:"},
        // Not the web address beside it: that label does not start left of it.
        NameCase{kDlgSuccess, 1004,
                 "Your ZUV has been successfully upgraded to the version shown below."},
        // A button its text without the trailing blank; a progress bar its
        // dialog's caption.
        NameCase{kDlgWelcome, 1028, "Upgrade Firmware"},
        NameCase{kDlgUpload, kIdProgress, "Uploading Firmware To ZUV"}));

// Every control of every dialog, the address field's hidden boxes aside, has
// a name; a dialog with a body text has it as its description.
TEST(Accessibility, EveryControlOfEveryDialogIsNamed) {
  for (const samples::Sample& s : samples::dialog_samples()) {
    OpenSample sample(s.id);
    ASSERT_NE(sample.window(), nullptr) << s.name;
    QAccessibleInterface* dialog = accessible(sample.window());
    for (int i = 0; i < dialog->childCount(); ++i) {
      QAccessibleInterface* child = dialog->child(i);
      EXPECT_FALSE(child->text(QAccessible::Name).trimmed().isEmpty())
          << s.name << ": child " << i << " (role " << child->role() << ")";
    }
    if (s.id != kDlgConnecting) {
      EXPECT_FALSE(dialog->text(QAccessible::Description).isEmpty()) << s.name;
    }
  }
}

TEST(Accessibility, AddressFieldIsOneTextFieldHoldingTheDottedAddress) {
  OpenSample sample(kDlgAddress);
  ASSERT_NE(sample.window(), nullptr);
  QWidget* field = control_of(sample.window(), 1000);
  ASSERT_NE(field, nullptr);
  QAccessibleInterface* a = accessible(field);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_EQ(a->childCount(), 0);
  ASSERT_NE(a->textInterface(), nullptr);
  const QString shown = a->textInterface()->text(0, a->textInterface()->characterCount());
  EXPECT_EQ(shown.count(u'.'), 3) << shown.toStdString();
  // A box of it presents the whole field.
  QWidget* box = field->findChild<QWidget*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(accessible(box)->text(QAccessible::Name), a->text(QAccessible::Name));
  // The confirm dialog's read-only fields read as read-only text fields.
  OpenSample confirm(kDlgConfirm);
  QAccessibleInterface* serial = accessible(control_of(confirm.window(), 1002));
  EXPECT_TRUE(serial->state().readOnly);
  ASSERT_NE(serial->textInterface(), nullptr);
  EXPECT_FALSE(serial->textInterface()->text(0, -1).isEmpty());
}

}  // namespace
}  // namespace zuv::qt::test
