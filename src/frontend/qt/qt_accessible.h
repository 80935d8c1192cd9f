// What the dialogs present to assistive technology (a screen reader through
// the platform's accessibility bus), beyond what Qt's widgets present
// themselves. GUI thread only.
//
// - An entry, a drop-down, a read-only field and the address field are
//   named by the text that precedes them in the dialog: the label on their
//   row to their left, or else the nearest text above them (its last
//   paragraph, the part just above the control).
// - A button is named by its text, a progress bar by its dialog's caption, an
//   icon by the device it pictures.
// - A dialog's description is its body: its read-only multi-line texts and
//   the labels that name no control, top to bottom.
// - The four-box address field presents itself as one editable text field
//   whose text is the dotted address; its boxes are not listed apart, and a
//   box taking the focus presents itself as the field.
// - A read-only single-line field presents itself as a read-only text field
//   (its name, the label; its text, what it shows).
#pragma once

#include <QString>

#include <vector>

#include "core/ui/catalogue.h"

class QWidget;

namespace zuv::qt {

// Installs the presentations of the address field and the read-only fields.
// Once, before any dialog is built.
void install_accessibility();

// For each control of a template, the index of the text control (a label or
// a read-only multi-line field) that names it, or -1.
std::vector<int> naming_texts(const DialogTemplate& tpl);

// The name a text gives the control it names: its last paragraph, with line
// breaks as blanks.
QString name_from_text(const QString& text);

// The accessible name of an icon of the catalogue.
QString icon_name(int icon_id);

// Marks a label widget as a read-only single-line field.
void mark_read_only_field(QWidget* label);

}  // namespace zuv::qt
