/*
 * Renders a dialog template as a Qt window and carries the core's requests and the user's events
 * between the two. The DialogWidget constructor builds one widget per template control, stored by
 * template index, and places each from dialog units. It then links each naming text to its control
 * and computes the accessible names and the body description. The setters and getters find a
 * widget by control id and dispatch on its widget type. Clicks, Escape, Enter and the close box
 * reach the owner only as sink events. The address field keeps its digits in four Ipv4Box widgets
 * and rebuilds an Ipv4FieldModel from them for each typed character.
 */
#include "frontend/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstring>

#include "core/ui/ipv4_field.h"
#include "frontend/common/dialog_rules.h"
#include "frontend/qt/qt_accessible.h"
#include "frontend/qt/qt_frontend.h"

namespace zuv::qt {

// A null pointer gives a null QString; any other text is read as UTF-8.
QString from_core(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

std::string to_core(const QString& text) { return text.toUtf8().toStdString(); }

// Qt shows a doubled placeholder literally, so "Setup [*]" is handed over as "Setup [*][*]".
QString literal_title(const QString& title) {
  QString out = title;
  out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return out;
}

// A null text is passed on as an empty one; "a\r\nb" comes back as "a\nb".
QString shown_text(const char* text, ControlKind kind) {
  return from_core(read_only_field_text(text ? text : "", kind).c_str())
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Never rejects input; it only rewrites it in place, so "ab1" becomes "AB1". The length stays the
// same for ASCII, so the cursor position needs no change.
QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
  input = input.toUpper();
  return Acceptable;
}

// ---------------------------------------------------------------------------
// The IPv4 address field.

Ipv4Box::Ipv4Box(Ipv4Field* field, int index) : QLineEdit(field), field_(field), index_(index) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  // The limit holds for typing and pasting alike; the validator below also limits the box to
  // digits.
  setMaxLength(3);
  // What arrives other than by typing (a paste) is held to three digits.
  setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
  // One tab stop for the whole field: only the first box takes Tab.
  setFocusPolicy(index == 0 ? Qt::StrongFocus : Qt::ClickFocus);
}

// Plain printable keys never reach QLineEdit, so only the model's decision changes a box. Shift
// still counts as plain.
void Ipv4Box::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && !typed.isEmpty() && typed[0].isPrint()) {
    // A printable character is the address field model's to take or not;
    // one outside ASCII it never takes.
    if (typed.size() == 1 && typed[0].unicode() < 128)
      field_->type_into(index_, static_cast<char>(typed[0].unicode()));
    // Returns whether or not the field took the character, so a refused key does nothing.
    return;
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
      // With the cursor at the start and nothing selected, Backspace moves to the end of the
      // previous box and deletes nothing there.
      if (cursorPosition() == 0 && !hasSelectedText() && index_ > 0) {
        field_->focus_box(index_ - 1, Ipv4Field::Place::End);
        return;
      }
      break;
    case Qt::Key_Left:
      if (cursorPosition() == 0 && !hasSelectedText() && index_ > 0) {
        field_->focus_box(index_ - 1, Ipv4Field::Place::End);
        return;
      }
      break;
    case Qt::Key_Right:
      // The mirror of Left: at the end of boxes 0 to 2, Right crosses to the start of the next
      // box.
      if (cursorPosition() == text().size() && !hasSelectedText() && index_ < 3) {
        field_->focus_box(index_ + 1, Ipv4Field::Place::Start);
        return;
      }
      break;
    default: break;
  }
  // Every other key, such as Delete, Home, End or Backspace inside the digits, gets the line
  // edit's own handling.
  QLineEdit::keyPressEvent(event);
}

// A sunken frame on the base colour, with frameless boxes, so the four boxes and three dots look
// like one edit.
Ipv4Field::Ipv4Field(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(0);
  // Laid out as box, dot, box, dot, box, dot, box; only the boxes stretch.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setBackgroundRole(QPalette::Base);
      layout->addWidget(dot);
    }
    boxes_[static_cast<std::size_t>(i)] = new Ipv4Box(this, i);
    layout->addWidget(boxes_[static_cast<std::size_t>(i)], 1);
  }
  // Focusing the field itself, for example through focus_control, puts the focus in the first box.
  setFocusProxy(boxes_[0]);
  setFocusPolicy(Qt::StrongFocus);
}

// Empty boxes add nothing between their dots: boxes "1", "", "3", "" give "1..3.".
QString Ipv4Field::dotted_text() const {
  QStringList parts;
  for (const Ipv4Box* b : boxes_) parts << b->text();
  return parts.join(u'.');
}

// A fresh model starts empty, so the old contents are replaced rather than added to. A null text
// counts as empty.
void Ipv4Field::type_text(const char* text) {
  Ipv4FieldModel model;
  model.type_text(text ? text : "");
  for (std::size_t i = 0; i < 4; ++i) boxes_[i]->setText(QString::fromLatin1(model.boxes[i]));
}

void Ipv4Field::type_into(int index, char c) {
  Ipv4Box* b = box(index);
  // The box's digits without the selection, which what is typed replaces.
  QString rest = b->text();
  int at = b->cursorPosition();
  if (b->hasSelectedText()) {
    at = b->selectionStart();
    rest.remove(at, b->selectedText().size());
  }
  // The boxes are the only store of the digits, so the model is rebuilt from them on every
  // keystroke, each limited to three characters.
  Ipv4FieldModel model;
  for (std::size_t i = 0; i < 4; ++i) {
    const QByteArray digits =
        (static_cast<int>(i) == index ? rest : boxes_[i]->text()).left(3).toLatin1();
    std::memcpy(model.boxes[i], digits.constData(), static_cast<std::size_t>(digits.size()));
  }
  model.current = index;
  // Kept so the code can tell below whether the model took the character.
  const Ipv4FieldModel before = model;
  model.type(c);
  if (model.current != index) {
    // On to the next box, with its digits selected; a digit starts it anew.
    focus_box(model.current, Place::SelectAll);
    if (c != '.') box(model.current)->setText(QString::fromLatin1(model.boxes[model.current]));
    return;
  }
  if (std::strcmp(model.boxes[index], before.boxes[index]) == 0) return;  // not taken
  // The digit goes in at the cursor, and the model's bound holds for the
  // number the box then reads.
  b->insert(QString(QChar::fromLatin1(c)));
  // The box's text goes through a fresh model as its box 0 to apply the bound. For example, "25"
  // with the cursor at its start and a typed '9' reads "925", which the model gives back as "255".
  Ipv4FieldModel number;
  number.type_text(b->text().toLatin1().constData());
  const QString bounded = QString::fromLatin1(number.boxes[0]);
  if (b->text() != bounded) b->setText(bounded);
}

void Ipv4Field::focus_box(int index, Place place) {
  Ipv4Box* b = boxes_[static_cast<std::size_t>(index)];
  // The focus moves first; then the cursor or selection is placed in the box that now has it.
  b->setFocus(Qt::OtherFocusReason);
  switch (place) {
    case Place::SelectAll: b->selectAll(); break;
    case Place::Start: b->setCursorPosition(0); break;
    case Place::End: b->setCursorPosition(static_cast<int>(b->text().size())); break;
  }
}

// ---------------------------------------------------------------------------
// The dialog window.

namespace {

// When both alignment flags are set, right wins over centre.
Qt::Alignment label_alignment(const ControlTemplate& c) {
  if (c.flags & kFlagAlignRight) return Qt::AlignRight | Qt::AlignTop;
  if (c.flags & kFlagAlignCentre) return Qt::AlignHCenter | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

// Doubled so that Qt shows '&' rather than making a mnemonic: "Save & Exit" becomes "Save &&
// Exit". given_text undoes this.
QString button_text(const char* text) {
  QString t = from_core(text);
  t.replace(u'&', QStringLiteral("&&"));
  return t;
}

// The text a button was given, without the doubled '&' that shows it.
QString given_text(const QPushButton* b) {
  return b->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

// The window flags give a title bar with a system menu and close box only. The size is fixed from
// the template's dialog units.
DialogWidget::DialogWidget(const DialogTemplate& tpl, DialogObject* owner, WidgetEventSink sink)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      tpl_(&tpl),
      owner_(owner),
      sink_(sink) {
  setFont(dialog_font());
  setWindowTitle(literal_title(from_core(tpl.caption)));
  setModal(false);
  setSizeGripEnabled(false);
  setFixedSize(units_to_pixels_x(tpl.width), units_to_pixels_y(tpl.height));
  setProperty("zuvTemplateId", tpl.id);

  // Counts every template control, those without an id included, so it matches the positions in
  // controls_ and naming_.
  int index = 0;
  for (const ControlTemplate& c : tpl.controls) {
    const QRect r = units_to_pixels(c.x, c.y, c.width, c.height);
    const bool tab_stop = is_tab_stop(c);
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton: {
        auto* b = new QPushButton(button_text(c.text), this);
        // Enter activates the template's default button whatever has the
        // focus, so no button takes the default role by focus.
        b->setAutoDefault(false);
        if (c.kind == ControlKind::DefaultPushButton) b->setDefault(true);
        const int id = c.id;
        // Each button reports its own template id as a Command.
        connect(b, &QPushButton::clicked, this,
                [this, id] { sink_(owner_, WidgetEvent::Command, id); });
        w = b;
        break;
      }
      // No wrapping: lines break only where the text has breaks, and fit_label widens the field
      // when a line is too long.
      case ControlKind::ReadOnlyMultiLine: {
        auto* l = new QLabel(shown_text(c.text, c.kind), this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        w = l;
        break;
      }
      case ControlKind::ReadOnlySingleLine: {
        // A framed text rather than a line edit: the edit's inner padding
        // would cost the few pixels that a MAC address needs.
        auto* l = new QLabel(shown_text(c.text, c.kind), this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
        if (c.flags & kFlagBorder) {
          l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
          l->setLineWidth(1);
          l->setMargin(1);
        }
        l->setAlignment(((c.flags & kFlagAlignCentre) ? Qt::AlignHCenter : Qt::AlignLeft) |
                        Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        mark_read_only_field(l);
        w = l;
        break;
      }
      case ControlKind::Entry: {
        auto* e = new QLineEdit(from_core(c.text), this);
        e->setFrame((c.flags & kFlagBorder) != 0);
        // The edit owns the validator, so it goes when the edit goes.
        if (c.flags & kFlagUpperCase) e->setValidator(new UpperCaseValidator(e));
        if (c.flags & kFlagPassword) e->setEchoMode(QLineEdit::Password);
        w = e;
        break;
      }
      case ControlKind::DropDownList: {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        box->setMaxVisibleItems(8);
        w = box;
        break;
      }
      case ControlKind::Label: {
        auto* l = new QLabel(shown_text(c.text, c.kind), this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(label_alignment(c));
        w = l;
        break;
      }
      case ControlKind::Icon: {
        auto* l = new QLabel(this);
        l->setPixmap(QPixmap::fromImage(icon_image(c.icon_id)));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Ipv4Field: w = new Ipv4Field(this); break;
      case ControlKind::ProgressBar: {
        auto* p = new QProgressBar(this);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        // The recorded state starts at 0..100, position 0, matching the bar as set up above.
        progress_.push_back({c.id, ProgressState{}});
        w = p;
        break;
      }
    }
    if (c.kind == ControlKind::DropDownList) {
      // The template's height includes the dropped list; the closed box is
      // as high as the style makes it.
      w->setGeometry(r.x(), r.y(), r.width(), w->sizeHint().height());
    } else if (c.kind == ControlKind::Icon) {
      // An icon control takes its picture's size, as on the platform.
      w->setGeometry(r.x(), r.y(), 32, 32);
    } else {
      w->setGeometry(r);
    }
    if (c.kind == ControlKind::Ipv4Field) {
      // The field's first box is its tab stop.
    } else if (c.kind == ControlKind::Label || c.kind == ControlKind::Icon ||
               c.kind == ControlKind::ProgressBar) {
      // Labels, icons and progress bars never take the focus. Other controls are tab stops or take
      // the focus only when clicked.
      w->setFocusPolicy(Qt::NoFocus);
    } else {
      w->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // The index is read back by set_control_text to refit a label.
    w->setProperty("zuvControlIndex", index);
    w->setProperty("zuvControlId", c.id);
    controls_.push_back(w);
    // Runs after the dialog's fixed size and the widget's geometry are set, because fit_label
    // measures against the dialog's width and replaces the geometry.
    if (c.kind == ControlKind::Label || c.kind == ControlKind::ReadOnlyMultiLine) fit_label(index);
    ++index;
  }
  // Done after every widget exists, since a buddy must point to a built control.
  naming_ = naming_texts(tpl);
  // The naming text is also the control's label for assistive technology
  // (a labelled-by relation): on Linux Qt names a drop-down by its current
  // choice and leaves its label to the relation.
  for (std::size_t i = 0; i < naming_.size(); ++i) {
    // Both kinds of naming text are built as QLabel above, which this cast relies on.
    if (naming_[i] >= 0)
      static_cast<QLabel*>(controls_[static_cast<std::size_t>(naming_[i])])->setBuddy(controls_[i]);
  }
  // The first computation; set_control_text repeats it when a button or label text changes.
  update_accessible_texts();
}

namespace {

void set_name(QWidget* w, const QString& name) {
  // An unchanged name is left as it is, so repeated updates touch only what changed.
  if (w->accessibleName() != name) w->setAccessibleName(name);
}

}  // namespace

// Marks the texts that name a control, names each control by its kind, then gathers the body
// texts, sorts them by place and joins them into the description.
void DialogWidget::update_accessible_texts() {
  const auto& controls = tpl_->controls;
  std::vector<bool> names_a_control(controls.size(), false);
  for (int n : naming_)
    if (n >= 0) names_a_control[static_cast<std::size_t>(n)] = true;
  struct BodyPart {
    int y, x;
    QString text;
  };
  std::vector<BodyPart> body;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& c = controls[i];
    QWidget* w = controls_[i];
    switch (c.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
        set_name(w, given_text(static_cast<QPushButton*>(w)).trimmed());
        break;
      case ControlKind::Entry:
      case ControlKind::DropDownList:
      case ControlKind::ReadOnlySingleLine:
      case ControlKind::Ipv4Field: {
        const int n = naming_[i];
        // With no naming text, the dialog's caption names the control.
        const QString name =
            n >= 0 ? name_from_text(
                         static_cast<QLabel*>(controls_[static_cast<std::size_t>(n)])->text())
                   : from_core(tpl_->caption);
        set_name(w, name);
        // The drop-down's list is part of it.
        if (auto* box = dynamic_cast<QComboBox*>(w)) set_name(box->view(), name);
        break;
      }
      case ControlKind::ProgressBar: set_name(w, from_core(tpl_->caption)); break;
      case ControlKind::Icon: set_name(w, icon_name(c.icon_id)); break;
      case ControlKind::Label:
      case ControlKind::ReadOnlyMultiLine: {
        const QString text = static_cast<QLabel*>(w)->text();
        // A label that names a control is left out of the body, but a read-only multi-line field
        // always counts. Blank texts are skipped.
        if (!names_a_control[i] || c.kind == ControlKind::ReadOnlyMultiLine) {
          if (!text.trimmed().isEmpty()) body.push_back({c.y, c.x, text});
        }
        break;
      }
    }
  }
  // Top to bottom, then left to right, in dialog units. Texts at the same place keep template
  // order.
  std::stable_sort(body.begin(), body.end(), [](const BodyPart& a, const BodyPart& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  QStringList parts;
  for (const BodyPart& p : body) parts << p.text;
  const QString description = parts.join(QStringLiteral("\n\n"));
  if (accessibleDescription() != description) setAccessibleDescription(description);
}

// Texts meant for the classic dialog font can come out a little wider in
// another font. A read-only multi-line field whose longest line is wider than
// the field, and a label one line high whose text is, grow sideways (away
// from their alignment edge, within the dialog) instead of cutting the text
// or wrapping it into a line their height would hide.
void DialogWidget::fit_label(int index) {
  // Any geometry computed earlier is replaced here; a text that now fits returns the widget to its
  // template rectangle.
  auto* l = dynamic_cast<QLabel*>(control_at(index));
  if (!l) return;
  const ControlTemplate& c = tpl_->controls[static_cast<std::size_t>(index)];
  const QRect r = units_to_pixels(c.x, c.y, c.width, c.height);
  QRect g = r;
  const QFontMetrics metrics(l->font());
  const QString text = l->text();
  const bool multi_line = c.kind == ControlKind::ReadOnlyMultiLine;
  // Only multi-line fields qualify, and labels less than two line spacings high whose text has no
  // break.
  if (multi_line || (r.height() < 2 * metrics.lineSpacing() && !text.contains(u'\n'))) {
    int need = 0;
    for (const QString& line : text.split(u'\n'))
      need = std::max(need, metrics.horizontalAdvance(line) + 1);
    const int right_limit = width() - 2;
    if (need > r.width()) {
      if (c.flags & kFlagAlignRight) {
        // The right edge stays put. A 100-pixel field spanning 100..199 that needs 130 starts at
        // 70, never left of 0.
        g.setLeft(std::max(0, r.right() + 1 - need));
      } else if (c.flags & kFlagAlignCentre) {
        // Half the growth goes to each side. Width 100 at left 100 needing 140 gives left 80 and
        // right 219, capped at right_limit.
        const int grow = need - r.width();
        g.setLeft(std::max(0, r.left() - grow / 2));
        g.setRight(std::min(right_limit, g.left() + need - 1));
      } else {
        // The widget grows right up to right_limit, but never ends up narrower than its template
        // width.
        g.setRight(std::max(r.right(), std::min(right_limit, r.left() + need - 1)));
      }
    }
  }
  l->setGeometry(g);
}

// The first control with the id wins. Controls without an id can be reached only through
// control_at.
QWidget* DialogWidget::control(int id) const {
  if (id == kNoControlId) return nullptr;
  std::size_t i = 0;
  for (const ControlTemplate& c : tpl_->controls) {
    if (c.id == id) return controls_[i];
    ++i;
  }
  return nullptr;
}

QWidget* DialogWidget::control_at(int index) const {
  if (index < 0 || index >= static_cast<int>(controls_.size())) return nullptr;
  return controls_[static_cast<std::size_t>(index)];
}

// Dispatches on widget type; Ipv4Field is checked first.
void DialogWidget::set_control_text(int id, const char* text) {
  QWidget* w = control(id);
  if (!w) return;
  const QString t = from_core(text);
  if (auto* field = dynamic_cast<Ipv4Field*>(w)) {
    // The text is retyped through the address model, so it gets the same treatment as typing.
    field->type_text(text);
  } else if (auto* b = dynamic_cast<QPushButton*>(w)) {
    b->setText(button_text(text));
    update_accessible_texts();
  } else if (auto* l = dynamic_cast<QLabel*>(w)) {
    // A label's text feeds the accessible names and the description, so both are refreshed after
    // the refit.
    l->setText(shown_text(text, find_control(*tpl_, id)->kind));
    fit_label(l->property("zuvControlIndex").toInt());
    update_accessible_texts();
  } else if (auto* e = dynamic_cast<QLineEdit*>(w)) {
    e->setText(t);
    // Puts the cursor at 0 so that the start of a long text is what shows.
    e->setCursorPosition(0);
  } else if (auto* box = dynamic_cast<QComboBox*>(w)) {
    // A text not in the list leaves the selection as it was.
    int found = box->findText(t);
    if (found >= 0) box->setCurrentIndex(found);
  } else {
    // Only a progress bar reaches here; it takes the text as its window title.
    w->setWindowTitle(t);
  }
}

std::string DialogWidget::control_text(int id) const {
  QWidget* w = control(id);
  if (!w) return {};
  if (auto* field = dynamic_cast<Ipv4Field*>(w)) return to_core(field->dotted_text());
  if (auto* b = dynamic_cast<QPushButton*>(w)) return to_core(given_text(b));
  // The core's "\r\n" breaks are given back: "a\nb" becomes "a\r\nb".
  if (auto* l = dynamic_cast<QLabel*>(w))
    return to_core(QString(l->text()).replace(u'\n', QStringLiteral("\r\n")));
  if (auto* e = dynamic_cast<QLineEdit*>(w)) return to_core(e->text());
  if (auto* box = dynamic_cast<QComboBox*>(w)) return to_core(box->currentText());
  return {};
}

void DialogWidget::list_add(int id, const char* text) {
  // An id that is not a drop-down is ignored.
  if (auto* box = dynamic_cast<QComboBox*>(control(id))) {
    // Adding to an empty list selects nothing yet, as the platform's list does.
    const bool was_empty = box->count() == 0;
    box->addItem(from_core(text));
    // QComboBox selects its first item by itself, so that selection is undone.
    if (was_empty) box->setCurrentIndex(-1);
  }
}

void DialogWidget::list_select(int id, int index) {
  if (auto* box = dynamic_cast<QComboBox*>(control(id)))
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

int DialogWidget::list_selected(int id) const {
  // -1 both for no selection and for an id that is not a list.
  if (auto* box = dynamic_cast<QComboBox*>(control(id))) return box->currentIndex();
  return -1;
}

void DialogWidget::focus_control(int id) {
  if (QWidget* w = control(id)) w->setFocus(Qt::OtherFocusReason);
}

void DialogWidget::focus_default() {
  std::size_t i = 0;
  for (const ControlTemplate& c : tpl_->controls) {
    if (is_tab_stop(c)) {
      // Tab as the reason, so that a line edit gets its text selected, as when tabbed into. With
      // no tab stop in the template, the focus stays where it is.
      controls_[i]->setFocus(Qt::TabFocusReason);
      return;
    }
    ++i;
  }
}

// Linear search; nullptr for an id that is not a progress bar.
DialogWidget::ProgressState* DialogWidget::progress_state(int id) {
  for (auto& [pid, state] : progress_)
    if (pid == id) return &state;
  return nullptr;
}

void DialogWidget::apply_progress(int id) {
  ProgressState* s = progress_state(id);
  auto* bar = dynamic_cast<QProgressBar*>(control(id));
  if (!s || !bar) return;
  // The bar's maximum is never below its minimum.
  bar->setRange(s->low, std::max(s->low, s->high));
  bar->setValue(s->requested);
}

void DialogWidget::progress_range(int id, int low, int high) {
  ProgressState* s = progress_state(id);
  if (!s) return;
  s->low = low;
  // A high below low collapses the range: low 10, high 5 gives 10..10.
  s->high = std::max(low, high);
  // A new range keeps the position inside it.
  s->requested = std::clamp(s->requested, s->low, s->high);
  apply_progress(id);
}

void DialogWidget::progress_position(int id, int position) {
  ProgressState* s = progress_state(id);
  if (!s) return;
  // A value outside the range shows as the nearer end.
  s->requested = std::clamp(position, s->low, s->high);
  apply_progress(id);
}

void DialogWidget::disable_for_box() {
  // Only the first of nested boxes disables the window: the count goes 0 to 1 (disabled), then 1
  // to 2.
  if (box_disables_++ == 0) setEnabled(false);
}

void DialogWidget::enable_after_box() {
  // Only the last enable re-enables the window (2 to 1 stays disabled, 1 to 0 enables). Enables
  // beyond the disables are ignored.
  if (box_disables_ > 0 && --box_disables_ == 0) setEnabled(true);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // Ignored, so the window stays open; the owner decides what the close box does.
  event->ignore();
  // A window disabled under a message box takes no close request.
  if (isEnabled()) sink_(owner_, WidgetEvent::Close, 0);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  // Modified keys, and any key other than Escape and Enter, go to QWidget's handler rather than
  // QDialog's, so QDialog's own Escape and default-button handling never runs.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      sink_(owner_, WidgetEvent::Escape, 0);
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      sink_(owner_, WidgetEvent::Enter, 0);
      event->accept();
      return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace zuv::qt
