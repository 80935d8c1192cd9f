// The widgets a dialog template is rendered with. GUI thread only.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QValidator>

#include <array>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "port/windowing.h"

class QPushButton;
class QProgressBar;

namespace zuv::qt {

// What a dialog window reports to the owner of the dialog.
enum class WidgetEvent {
  Command,  // a button was activated
  Enter,    // the Enter key
  Escape,   // the Escape key
  Close,    // the close box
};
using WidgetEventSink = void (*)(DialogObject* owner, WidgetEvent event, int id);

// Byte text of the core (UTF-8, of which the core uses the ASCII part) to Qt
// and back.
QString from_core(const char* text);
std::string to_core(const QString& text);

// A title as Qt must be told it so that it shows literally ("[*]" is Qt's
// placeholder for the modified mark).
QString literal_title(const QString& title);

// What a label or read-only field of the kind shows for a text of the core:
// the text the control holds (read_only_field_text in
// frontend/common/dialog_rules.h) with its "\r\n" breaks as Qt's "\n".
QString shown_text(const char* text, ControlKind kind);

// Entry field that converts what is typed (or pasted) to upper case.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

class Ipv4Field;

// One number box of the address field.
class Ipv4Box : public QLineEdit {
 public:
  Ipv4Box(Ipv4Field* field, int index);
  Ipv4Field* field() const { return field_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Ipv4Field* field_;
  int index_;
};

// The IPv4 address field: four number boxes 0..255 separated by dots. What is
// typed is decided by Ipv4FieldModel (core/ui/ipv4_field.h), the focused box
// being the model's current one: digits fill the box, a fourth digit moves on
// to the next box, a value above 255 becomes 255, "." moves to the next box
// once the current one holds digits; other characters are not taken. A digit
// goes in at the cursor, in place of the selection. Backspace in an empty box
// and the arrow keys at a box's ends cross into the neighbouring box. One tab
// stop for the whole field.
class Ipv4Field : public QFrame {
 public:
  explicit Ipv4Field(QWidget* parent);
  // The dotted form of the four boxes, empty boxes giving no digits.
  QString dotted_text() const;
  // Clears the field and types the text into it.
  void type_text(const char* text);
  // One character typed into a box, taken or not as the model says.
  void type_into(int index, char c);
  Ipv4Box* box(int index) const { return boxes_[static_cast<std::size_t>(index)]; }
  // Moves the focus to a box, selecting its digits or putting the cursor at
  // the start or end.
  enum class Place { SelectAll, Start, End };
  void focus_box(int index, Place place);

 private:
  std::array<Ipv4Box*, 4> boxes_{};
};

// A dialog window built from a template. Never hides or closes by itself:
// the close box, Escape and Enter become events for the dialog's owner.
class DialogWidget : public QDialog {
 public:
  DialogWidget(const DialogTemplate& tpl, DialogObject* owner, WidgetEventSink sink);

  const DialogTemplate& tpl() const { return *tpl_; }
  DialogObject* owner() const { return owner_; }
  // The control widget of a control id, or nullptr.
  QWidget* control(int id) const;
  // The control widget at a template index, or nullptr.
  QWidget* control_at(int index) const;

  void set_control_text(int id, const char* text);
  std::string control_text(int id) const;
  void list_add(int id, const char* text);
  void list_select(int id, int index);
  int list_selected(int id) const;
  void focus_control(int id);
  // The first tab stop of the template gets the focus.
  void focus_default();
  void progress_range(int id, int low, int high);
  void progress_position(int id, int position);

  // Task-modal boxes disable their thread's windows; nested boxes count.
  void disable_for_box();
  void enable_after_box();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public:
  // QDialog would hide itself on these; the owner's procedure decides instead.
  void done(int) override {}
  void accept() override {}
  void reject() override {}

 private:
  struct ProgressState {
    int low = 0;
    int high = 100;
    int requested = 0;
  };

  const DialogTemplate* tpl_;
  DialogObject* owner_;
  WidgetEventSink sink_;
  std::vector<QWidget*> controls_;  // by template index
  std::vector<int> naming_;         // by template index: the text naming it, or -1
  std::vector<std::pair<int, ProgressState>> progress_;
  int box_disables_ = 0;

  ProgressState* progress_state(int id);
  void fit_label(int index);
  void apply_progress(int id);
  // The names of the controls and the dialog's description from the texts
  // it shows now (see qt_accessible.h).
  void update_accessible_texts();
};

}  // namespace zuv::qt
