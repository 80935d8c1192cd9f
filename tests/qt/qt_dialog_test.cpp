// Dialog windows of the Qt front end: layout from the catalogue, keyboard
// and close box, and the behaviour of the control kinds.
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontends/exercises.h"
#include "frontends/frontend_cases.h"
#include "core/ui/ipv4_field.h"
#include "frontend/qt/qt_frontend.h"
#include "port/windowing.h"
#include "qt_test_support.h"

namespace zuv::qt::test {
namespace {

// Procedure for held dialogs that gives ProcResult::Handled for every event and does nothing else,
// so no test-side logic changes the dialog while it is looked at.
ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }

// Holds a modeless dialog open on a core thread until the test lets go; the
// test may ask the core thread to run port operations on it meanwhile.
class HeldDialog {
 public:
  // The members are built in declaration order and core_ comes last, so the thread starts only
  // after handle_, release_, jobs_done_, mutex_ and job_ exist. The constructor waits up to 5000
  // ms for the core thread to publish the handle.
  explicit HeldDialog(int template_id, DialogProc proc = quiet_proc)
      : core_([this, template_id, proc] {
          DialogHandle d = win_create_modeless(nullptr, template_id, proc, nullptr);
          win_show(d);
          // A value-returning call waits for the GUI thread, so the posted create and show have
          // been applied before the handle is published and window() can find the widget.
          char sync[2];
          win_get_text(d, kIdCancel, sync, sizeof sync);
          handle_.store(d);
          for (;;) {
            std::function<void(DialogHandle)> job;
            {
              std::lock_guard lock(mutex_);
              // Swapping takes the pending job and leaves job_ empty under the lock, so each job
              // runs once and a new one can be queued while it runs.
              job.swap(job_);
            }
            // A pending job is checked before release_, so a job queued just before the destructor
            // still runs before the dialog is destroyed.
            if (job) {
              job(d);
              // A value-returning call: what the job posted has been applied.
              char done[2];
              win_get_text(d, kIdCancel, done, sizeof done);
              // Counted only after the synchronising read, so on_core returns only once the job's
              // effects are visible on the GUI thread.
              jobs_done_.fetch_add(1);
            } else if (release_.load()) {
              break;
            } else {
              // Polls every millisecond while there is neither a job nor a release.
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }
          // The dialog is destroyed on the thread that created it, its owner.
          win_destroy(d);
        }) {
    wait_until([this] { return handle_.load() != nullptr; }, 5000);
  }
  ~HeldDialog() {
    // release_ must be set before finish(), or the loop above never leaves and the join would wait
    // for ever.
    release_.store(true);
    core_.finish();
  }
  DialogHandle handle() const { return handle_.load(); }
  QWidget* window() const { return dialog_widget(handle_.load()); }
  // Runs the operations on the core thread (the dialog's owner) and waits
  // until they have been carried out on the GUI thread.
  void on_core(std::function<void(DialogHandle)> job) {
    int before = jobs_done_.load();
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
    }
    wait_until([&] { return jobs_done_.load() > before; }, 5000);
  }

 private:
  std::atomic<DialogHandle> handle_{nullptr};
  std::atomic<bool> release_{false};
  std::atomic<int> jobs_done_{0};
  std::mutex mutex_;
  std::function<void(DialogHandle)> job_;
  CoreThread core_;
};

// Converts template units to pixels, rounding to the nearest with halves up: 10 units at base 6
// per 4 give (60 + 2) / 4 = 15, 11 give (66 + 2) / 4 = 17, and 14 units at base 13 per 8 give (182
// + 4) / 8 = 23.
int px(int units, int base, int per) { return (units * base + per / 2) / per; }

// Walks up the parents to the first widget carrying zuvControlIndex, so an inner widget such as
// one box of the address field maps to its control; the dialog and widgets outside any control
// give -1.
int control_index(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->property("zuvControlIndex").isValid()) return w->property("zuvControlIndex").toInt();
  return -1;
}

TEST(DialogFont, IsTheCondensedSansWithTheClassicBaseUnits) {
  // A missing font package shows here: another family, other units.
  EXPECT_EQ(QFontInfo(dialog_font()).family(), QStringLiteral("DejaVu Sans Condensed"));
  EXPECT_EQ(dialog_font().pointSize(), 8);
  EXPECT_EQ(dialog_units().base_x, 6);
  EXPECT_EQ(dialog_units().base_y, 13);
}

class TemplateLayout : public ::testing::TestWithParam<int> {};

// Every catalogue template is opened and each control checked against its converted geometry:
// horizontal values use base_x per 4 units, vertical ones base_y per 8.
TEST_P(TemplateLayout, ControlsAtConvertedGeometryInTemplateTabOrder) {
  const DialogTemplate* t = find_template(GetParam());
  ASSERT_NE(t, nullptr);
  HeldDialog held(t->id);
  QWidget* dialog = held.window();
  ASSERT_NE(dialog, nullptr);
  const DialogUnits u = dialog_units();
  auto x = [&](int v) { return px(v, u.base_x, 4); };
  auto y = [&](int v) { return px(v, u.base_y, 8); };

  // Without owner, fixed size, a close box and no minimise or maximise box.
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->size(), QSize(x(t->width), y(t->height)));
  // Equal minimum and maximum sizes keep the window at the converted template size.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  const Qt::WindowFlags flags = dialog->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(t->caption));

  for (std::size_t i = 0; i < t->controls.size(); ++i) {
    const ControlTemplate& c = t->controls[i];
    SCOPED_TRACE("control index " + std::to_string(i) + " id " + std::to_string(c.id));
    // Controls are looked up by their index in the template, not by id, so controls sharing an id
    // are each checked.
    QWidget* w = control_widget(held.handle(), static_cast<int>(i));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), dialog);
    EXPECT_TRUE(w->isVisibleTo(dialog));
    const QRect want(x(c.x), y(c.y), x(c.width), y(c.height));
    const QRect got = w->geometry();
    switch (c.kind) {
      case ControlKind::DropDownList:
        // The closed box; the template's height includes the dropped list.
        EXPECT_EQ(got.topLeft(), want.topLeft());
        EXPECT_EQ(got.width(), want.width());
        EXPECT_LT(got.height(), want.height());
        EXPECT_NE(qobject_cast<QComboBox*>(w), nullptr);
        break;
      case ControlKind::Icon:
        // An icon keeps its converted top-left corner but is always 32 by 32 pixels, whatever size
        // the template gives it.
        EXPECT_EQ(got, QRect(want.topLeft(), QSize(32, 32)));
        ASSERT_NE(qobject_cast<QLabel*>(w), nullptr);
        EXPECT_EQ(qobject_cast<QLabel*>(w)->pixmap().size(), QSize(32, 32));
        break;
      case ControlKind::Label:
      case ControlKind::ReadOnlyMultiLine:
        // May grow sideways for a text wider than the classic font's.
        EXPECT_EQ(got.top(), want.top());
        EXPECT_EQ(got.height(), want.height());
        // The label may start further left and end further right than the template, but never past
        // the dialog's right edge.
        EXPECT_LE(got.left(), want.left());
        EXPECT_GE(got.right(), want.right());
        EXPECT_LE(got.right(), dialog->width());
        if (c.text) {
          EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), QString::fromUtf8(c.text));
        }
        break;
      default: EXPECT_EQ(got, want); break;
    }
    if (c.kind == ControlKind::PushButton || c.kind == ControlKind::DefaultPushButton) {
      auto* b = qobject_cast<QPushButton*>(w);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
      EXPECT_EQ(b->isDefault(), c.kind == ControlKind::DefaultPushButton);
      // Checked both ways: a button is of the default kind exactly when its id is the template's
      // default_button.
      EXPECT_EQ(c.kind == ControlKind::DefaultPushButton, c.id == t->default_button);
    }
    if (c.kind == ControlKind::ProgressBar) {
      EXPECT_NE(qobject_cast<QProgressBar*>(w), nullptr);
    }
    if (c.kind == ControlKind::Ipv4Field) {
      // The address field is built from four line edits, one per number.
      EXPECT_EQ(w->findChildren<QLineEdit*>().size(), 4);
    }
  }

  // Tab order: the focus chain visits the tab stops in template order.
  std::vector<int> want_order;
  for (std::size_t i = 0; i < t->controls.size(); ++i)
    if (is_tab_stop(t->controls[i])) want_order.push_back(static_cast<int>(i));
  std::vector<int> order;
  // Follows the focus chain once round from the dialog back to itself, skipping widgets that take
  // no Tab focus or are hidden.
  for (QWidget* w = dialog->nextInFocusChain(); w != dialog; w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(dialog)) continue;
    int index = control_index(w);
    // Consecutive widgets of one control, such as the four address boxes, count once; widgets
    // outside any control are left out.
    if (index >= 0 && (order.empty() || order.back() != index)) order.push_back(index);
  }
  EXPECT_EQ(order, want_order);
  // With nothing set by the procedure, the first tab stop has the focus.
  ASSERT_FALSE(want_order.empty());
  // focusWidget() is mapped through control_index, so focus on an inner box still counts for its
  // control.
  EXPECT_EQ(control_index(dialog->focusWidget()), want_order.front());
}

// The ids in catalogue order; the suite names each case "Dialog" followed by the id.
std::vector<int> all_template_ids() {
  std::vector<int> ids;
  for (const DialogTemplate& t : dialog_catalogue()) ids.push_back(t.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TemplateLayout, ::testing::ValuesIn(all_template_ids()),
                         [](const auto& p) { return "Dialog" + std::to_string(p.param); });

// ---------------------------------------------------------------------------
// Keyboard and close box.

using ::zuv::test::KeyAct;
using ::zuv::test::KeyCase;

class KeyboardAndCloseBox : public ::testing::TestWithParam<KeyCase> {};

// Runs the dialog modally on a core thread with the recording procedure, plays the table's keys or
// the close box on the GUI thread, then checks the returned value and the recorded commands with
// the shared expectations.
TEST_P(KeyboardAndCloseBox, ReachTheProcedureAsCommands) {
  const KeyCase& k = GetParam();
  record().clear();
  std::atomic<int> result{-100};
  int id = k.dialog;
  // The address of the local id is passed as the procedure's extra argument; the lambda captures
  // result and id by reference.
  CoreThread core([&] { result.store(win_run_modal(nullptr, id, recording_proc, &id)); });
  QWidget* dialog = wait_for_dialog(k.dialog);
  ASSERT_NE(dialog, nullptr);
  // A focus of 0 leaves the focus where the dialog put it.
  if (k.focus) {
    QWidget* w = control_of(dialog, k.focus);
    ASSERT_NE(w, nullptr);
    w->setFocus();
  }
  for (KeyAct a : k.acts) {
    // Looked up again before every act, since a key may move the focus; with no focused widget the
    // key goes to the dialog.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    switch (a) {
      case KeyAct::Enter: QTest::keyClick(target, Qt::Key_Return); break;
      case KeyAct::Escape: QTest::keyClick(target, Qt::Key_Escape); break;
      case KeyAct::Space: QTest::keyClick(target, Qt::Key_Space); break;
      case KeyAct::Close: dialog->close(); break;
    }
  }
  ASSERT_TRUE(core.finish());
  ::zuv::test::expect_key_case_outcome(k, result.load());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardAndCloseBox,
                         ::testing::ValuesIn(::zuv::test::keyboard_and_close_box_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Control kinds.

struct AddressCase {
  const char* name;
  const char* keys;  // "<" is Backspace, "{" the left arrow
  const char* text;  // what the port reads back
};

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, YieldsTheDottedFormOfWhatWasTyped) {
  const AddressCase& c = GetParam();
  HeldDialog held(kDlgAddress);
  QWidget* dialog = held.window();
  ASSERT_NE(dialog, nullptr);
  // Typing starts in the address field's first box; later keys follow wherever the field moves the
  // focus.
  control_of(dialog, 1000)->setFocus();
  QString keys = QString::fromLatin1(c.keys);
  for (QChar ch : keys) {
    QWidget* target = dialog->focusWidget();
    ASSERT_NE(target, nullptr);
    if (ch == u'<')
      QTest::keyClick(target, Qt::Key_Backspace);
    else if (ch == u'{')
      QTest::keyClick(target, Qt::Key_Left);
    else
      QTest::keyClick(target, ch.toLatin1());
  }
  std::string got;
  // The text is read through the port on the core thread, the dialog's owner, as the program reads
  // it.
  held.on_core([&](DialogHandle d) {
    char text[64];
    win_get_text(d, 1000, text, sizeof text);
    got = text;
  });
  EXPECT_EQ(got, c.text);
  if (!keys.contains(u'<') && !keys.contains(u'{')) {
    // The same as the address field model every front end shares.
    Ipv4FieldModel model;
    model.type_text(c.keys);
    char text[32];
    model.text(text, sizeof text);
    EXPECT_EQ(got, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressField,
    ::testing::Values(AddressCase{"Plain", "10.1.0.13", "10.1.0.13"},
                      AddressCase{"FourthDigitMovesOn", "192168001020", "192.168.001.020"},
                      AddressCase{"AboveTwoFiftyFive", "300.1.2.256", "255.1.2.255"},
                      AddressCase{"DotInEmptyBoxIgnored", ".1..2", "1.2.."},
                      AddressCase{"OtherCharactersNotTaken", "a1b2.3 x", "12.3.."},
                      AddressCase{"FifthNumberJoinsTheLast", "1.2.3.4.5", "1.2.3.45"},
                      AddressCase{"Empty", "", "..."},
                      AddressCase{"BackspaceCrossesIntoThePreviousBox", "12.3<<4", "124..."},
                      AddressCase{"DigitGoesInAtTheCursor", "25{{1", "125..."},
                      AddressCase{"BoundHoldsForTheNumberWithTheDigitIn", "55{9", "255..."},
                      AddressCase{"FullBoxMovesOnWhereverTheCursor", "123{{4", "123.4.."},
                      AddressCase{"MovingOnStartsTheNextBoxAnew", "123.4{{45", "123.45.."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EntryFields, SerialUpperCasesAndPasswordMasksAndReadsCutAtCapacity) {
  HeldDialog serial(kDlgSerial);
  auto* serial_edit = qobject_cast<QLineEdit*>(control_of(serial.window(), 1027));
  ASSERT_NE(serial_edit, nullptr);
  serial_edit->setFocus();
  // Lower-case letters typed into the serial field appear upper-cased both in the widget and in
  // the text the port reads.
  type_keys(serial.window(), QStringLiteral("zuv41a-7b"));
  EXPECT_EQ(serial_edit->text(), QStringLiteral("ZUV41A-7B"));
  std::string serial_text;
  serial.on_core([&](DialogHandle d) {
    char text[20];
    win_get_text(d, 1027, text, sizeof text);
    serial_text = text;
  });
  EXPECT_EQ(serial_text, "ZUV41A-7B");

  HeldDialog password(kDlgPassword);
  auto* pass = qobject_cast<QLineEdit*>(control_of(password.window(), 1005));
  ASSERT_NE(pass, nullptr);
  pass->setFocus();
  type_keys(password.window(), QStringLiteral("secret123"));
  EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(pass->displayText().contains(QStringLiteral("secret")));
  std::vector<::zuv::test::TextRead> reads;
  // The capacity reads run on the core thread and are compared with the shared table.
  password.on_core([&](DialogHandle d) { reads = ::zuv::test::exercise_capacity_reads(d); });
  EXPECT_EQ(reads, ::zuv::test::kCapacityReads);
}

TEST(TextFields, MultiLineBreaksOnlyAtCrLfAndLabelsWrap) {
  HeldDialog confirm(kDlgConfirm);
  confirm.on_core([](DialogHandle d) {
    // Only "\r\n" becomes a line break; a lone "\n" or "\r" becomes a blank, and the text is
    // plain, so "<b>" shows as typed, as the expectation below spells out.
    win_set_text(d, 1007, "one\r\ntwo\nthree\rfour <b>five</b>");
    // In the single-line field even "\r\n" becomes a blank, giving "A B".
    win_set_text(d, 1002, "A\r\nB");
  });
  auto* multi = qobject_cast<QLabel*>(control_of(confirm.window(), 1007));
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->text(), QStringLiteral("one\ntwo three four <b>five</b>"));
  EXPECT_FALSE(multi->wordWrap());
  EXPECT_EQ(multi->textFormat(), Qt::PlainText);
  auto* single = qobject_cast<QLabel*>(control_of(confirm.window(), 1002));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->text(), QStringLiteral("A B"));
  // Read back, the fields give what they show, with "\r\n" breaks.
  ::zuv::test::FieldTexts read;
  confirm.on_core([&](DialogHandle d) { read = ::zuv::test::exercise_field_texts(d); });
  EXPECT_EQ(read.multi_line, ::zuv::test::kMultiLineRead);
  EXPECT_EQ(read.single_line, ::zuv::test::kSingleLineRead);

  HeldDialog waiting(kDlgWaiting);
  auto* label = qobject_cast<QLabel*>(control_of(waiting.window(), 1032));
  ASSERT_NE(label, nullptr);
  // Unlike the multi-line field above, the waiting dialog's label wraps.
  EXPECT_TRUE(label->wordWrap());
}

using ::zuv::test::ProgressCase;

class ProgressBar : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressBar, ClampsToTheNearerEndInOrder) {
  const ProgressCase& c = GetParam();
  HeldDialog held(kDlgUpload);
  // Posted in one burst from the core thread, as the upload does.
  held.on_core([&](DialogHandle d) { ::zuv::test::apply_progress_steps(d, c); });
  auto* bar = qobject_cast<QProgressBar*>(control_of(held.window(), kIdProgress));
  ASSERT_NE(bar, nullptr);
  // Whatever the steps were, the minimum stays 0 while the maximum and value must match the case.
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), c.maximum);
  EXPECT_EQ(bar->value(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressBar, ::testing::ValuesIn(::zuv::test::progress_bar_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Titles, LastOfManyRetitlesShowsLiterally) {
  HeldDialog held(kDlgUpload);
  held.on_core([](DialogHandle d) {
    char title[64];
    // 2000 title changes are posted in one go; only the last title set afterwards may show.
    for (int i = 1; i <= 2000; ++i) {
      std::snprintf(title, sizeof title, "Uploading %d/2000", i);
      win_set_title(d, title);
    }
    win_set_text(d, kIdCancel, "Cancel");
    win_set_title(d, "Updating ZUV@[*]");
    // A value-returning call inside the job, so every posted change has been applied before the
    // title is read.
    char sync[2];
    win_get_text(d, kIdCancel, sync, sizeof sync);
  });
  ASSERT_NE(held.window(), nullptr);
  ASSERT_NE(held.window()->windowHandle(), nullptr);
  // "[*]" is no placeholder here: the title shows as the core wrote it.
  EXPECT_EQ(held.window()->windowHandle()->title(), QStringLiteral("Updating ZUV@[*]"));
}

TEST(DropDownList, AddsSelectsAndReadsTheSelection) {
  HeldDialog held(kDlgAddress);
  ::zuv::test::DropDownOutcome got;
  held.on_core([&](DialogHandle d) { got = ::zuv::test::exercise_drop_down(d); });
  EXPECT_EQ(got.selected, ::zuv::test::kDropDownSelections);
  EXPECT_EQ(got.text, ::zuv::test::kDropDownText);
}

TEST(Centring, MovesTheWindowToTheMiddleOfThePrimaryScreen) {
  HeldDialog held(kDlgWelcome);
  ::zuv::test::Centring got;
  // The shared exercise centres the window through the port and reports the screen size and window
  // rectangle it saw.
  held.on_core([&](DialogHandle d) { got = ::zuv::test::exercise_centring(d); });
  QWidget* w = held.window();
  ASSERT_NE(w, nullptr);
  QRect screen = w->screen()->geometry();
  EXPECT_EQ(got.screen_width, screen.width());
  EXPECT_EQ(got.screen_height, screen.height());
  EXPECT_EQ(got.rect.right - got.rect.left, w->frameGeometry().width());
  // The frame's corner must sit at half the space left on each axis: a 1024-pixel-wide screen and
  // a 300-pixel frame give (1024 - 300) >> 1 = 362.
  EXPECT_EQ(w->frameGeometry().topLeft(),
            QPoint((screen.width() - w->frameGeometry().width()) >> 1,
                   (screen.height() - w->frameGeometry().height()) >> 1));
}

}  // namespace
}  // namespace zuv::qt::test
