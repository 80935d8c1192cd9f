/*
 * Makes address fields, their four boxes and marked read-only labels readable by assistive tools
 * by installing a Qt accessibility factory that wraps each of them in one text-field interface.
 * Its text, name and cursor come from the whole address field even when a box is asked.
 * install_accessibility must run before such widgets are queried, and mark_read_only_field must
 * tag a label before the factory sees it. naming_texts works from template geometry alone, picking
 * for each entry-like control the text that names it. name_from_text turns such a text into a
 * short name, and icon_name gives the catalogue's icons spoken names.
 */
#include "frontend/qt/qt_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QRect>

#include <algorithm>

#include "frontend/qt/qt_widgets.h"

namespace zuv::qt {

namespace {

// The dynamic property that mark_read_only_field sets and field_factory reads to tell a read-only
// field from an ordinary label.
constexpr const char* kReadOnlyField = "zuvReadOnlyField";

// Texts that can name a control: only labels qualify on its row, but a multi-line text also
// qualifies above it.
bool is_text(const ControlTemplate& c) {
  return c.kind == ControlKind::Label || c.kind == ControlKind::ReadOnlyMultiLine;
}

// Kinds that receive a name in naming_texts; every other kind keeps -1.
bool is_named_by_text(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::Entry:
    case ControlKind::DropDownList:
    case ControlKind::ReadOnlySingleLine:
    case ControlKind::Ipv4Field: return true;
    default: return false;
  }
}

// A drop-down's template height includes its dropped list; closed, it is one
// line of an entry.
int closed_height(const ControlTemplate& c) {
  return c.kind == ControlKind::DropDownList ? 14 : c.height;
}

// The address field and its boxes, and a read-only single-line field: one
// text field each, whose text is what the field shows. The address field's
// boxes present the whole field, and it lists no children.
class FieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit FieldAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::EditableText) {}

  // The text interface is served by this object; any other interface falls back to the widget's
  // own.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      // For a box these come from its field, so every box reads as the same field.
      case QAccessible::Name: return presented()->accessibleName();
      case QAccessible::Description: return presented()->accessibleDescription();
      case QAccessible::Value: return content();
      default: return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // An address field or box counts as focused while the focus is on the field or any widget
    // inside it; a read-only label is reported not editable.
    if (auto* field = address_field()) {
      QWidget* focus = QApplication::focusWidget();
      s.focusable = true;
      s.focused = focus && (focus == field || field->isAncestorOf(focus));
      s.editable = true;
      s.readOnly = false;
    } else {
      s.editable = false;
      s.readOnly = true;
    }
    return s;
  }

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // The text interface, on the shown text.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    auto* field = address_field();
    if (!field) return 0;
    int offset = 0;
    // Each box before the focused one adds its length and one for the separator after it; with
    // boxes "192" and "168" and the cursor at 1 in the second, the result is 3 + 1 + 1 = 5.
    for (int i = 0; i < 4; ++i) {
      const Ipv4Box* box = field->box(i);
      if (box->hasFocus()) return offset + box->cursorPosition();
      offset += static_cast<int>(box->text().size()) + 1;
    }
    // No box has the focus, or this is a read-only label.
    return 0;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = content();
    // A negative end means the end of the text; an end before start is raised to start, giving an
    // empty string. With 11 characters, (3, -1) gives characters 3 to 10.
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size())
                  : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(content().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // One run covering the whole text, with no attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  Ipv4Field* address_field() const {
    // A box maps to the field that holds it; a read-only label yields nullptr here.
    if (auto* box = dynamic_cast<Ipv4Box*>(widget())) return box->field();
    return dynamic_cast<Ipv4Field*>(widget());
  }
  // The widget that carries the name: the field for a box of it.
  QWidget* presented() const {
    if (auto* field = address_field()) return field;
    return widget();
  }
  QString content() const {
    if (auto* field = address_field()) return field->dotted_text();
    if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
    return {};
  }
};

// Returning nullptr leaves every other object to Qt's other factories and built-in interfaces.
QAccessibleInterface* field_factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (dynamic_cast<Ipv4Field*>(w) || dynamic_cast<Ipv4Box*>(w) ||
      w->property(kReadOnlyField).toBool())
    return new FieldAccessible(w);
  return nullptr;
}

}  // namespace

void install_accessibility() {
  // The static initializer runs once, so further calls never install the factory a second time.
  static const bool installed = (QAccessible::installFactory(field_factory), true);
  (void)installed;
}

void mark_read_only_field(QWidget* label) { label->setProperty(kReadOnlyField, true); }

std::vector<int> naming_texts(const DialogTemplate& tpl) {
  const auto& controls = tpl.controls;
  // Entry i is the index of the text that names control i, or -1.
  std::vector<int> naming(controls.size(), -1);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& c = controls[i];
    if (!is_named_by_text(c)) continue;
    const int top = c.y;
    const int bottom = c.y + closed_height(c);
    int row_best = -1;    // the nearest label on its row, to its left
    int above_best = -1;  // the nearest text above it, starting at or left of it
    for (std::size_t j = 0; j < controls.size(); ++j) {
      const ControlTemplate& t = controls[j];
      if (!is_text(t)) continue;
      const int t_bottom = t.y + t.height;
      const int t_right = t.x + t.width;
      // Row case: a label overlapping the control's closed vertical span whose right edge lies at
      // most 2 units past the control's left edge; the one reaching furthest right, the nearest,
      // wins.
      if (t.kind == ControlKind::Label && t.y < bottom && top < t_bottom && t_right <= c.x + 2) {
        if (row_best < 0 || t_right > controls[static_cast<std::size_t>(row_best)].x +
                                          controls[static_cast<std::size_t>(row_best)].width)
          row_best = static_cast<int>(j);
      } else if (t_bottom <= top + 2 && t.x <= c.x) {
        const ControlTemplate* b =
            above_best < 0 ? nullptr : &controls[static_cast<std::size_t>(above_best)];
        if (!b || t_bottom > b->y + b->height) above_best = static_cast<int>(j);
      }
    }
    // A row label beats any text above. An entry at x 52, y 20, height 12 takes a label at x 10,
    // width 40, y 22, height 8, since 50 <= 54 and the spans overlap.
    naming[i] = row_best >= 0 ? row_best : above_best;
  }
  return naming;
}

// Turns CR LF into LF, splits at blank lines, and returns the last paragraph with visible text,
// whitespace collapsed; "Intro\r\n\r\nIP Address:" gives "IP Address:".
QString name_from_text(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList paragraphs = t.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
  for (auto it = paragraphs.rbegin(); it != paragraphs.rend(); ++it) {
    const QString p = it->simplified();
    if (!p.isEmpty()) return p;
  }
  return {};
}

// Any icon id other than the adapter's or the phone's gets the generic name.
QString icon_name(int icon_id) {
  switch (icon_id) {
    case kIconAdapter: return QStringLiteral("ZUV telephone adapter");
    case kIconPhone: return QStringLiteral("ZUV IP phone");
    default: return QStringLiteral("ZUV");
  }
}

}  // namespace zuv::qt
