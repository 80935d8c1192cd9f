// The Qt 6 Widgets front end: the windowing port (port/windowing.h) on Qt,
// and what the program, the tests and the screenshot tool need around it.
//
// Threads: QApplication lives on the process's first thread (the GUI thread);
// the core runs on other threads. Every widget operation the core asks for is
// carried out on the GUI thread: operations that return nothing are posted in
// order without waiting, operations that return a value wait for it. Widget
// events (buttons, Escape, Enter, the close box, timer ticks) become messages
// in the queue of the core thread that owns the dialog, delivered where
// port/windowing.h says a procedure runs.
//
// Functions marked "GUI thread" must be called on the thread that created the
// QApplication.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "core/ui/catalogue.h"
#include "port/windowing.h"

namespace zuv::qt {

// Starts the front end. GUI thread, after the QApplication exists and before
// any port function is called. Sets the application's window icon (icon 106).
void start_front_end();

// Stops forwarding work to the GUI thread; later port calls that need it
// return at once with nothing done. GUI thread, before the QApplication goes.
void stop_front_end();

// The 8-point sans-serif font every dialog uses.
QFont dialog_font();

// Pixels per 4 horizontal and per 8 vertical dialog units of dialog_font():
// the average character width (measured over the 52 letters, rounded) and
// the font height.
struct DialogUnits {
  int base_x;
  int base_y;
};
DialogUnits dialog_units();

// Dialog units to pixels, rounded to the nearest pixel.
int units_to_pixels_x(int units);
int units_to_pixels_y(int units);
QRect units_to_pixels(int x, int y, int width, int height);

// A 32 x 32 icon picture of the catalogue with its see-through pixels, or a
// null image for an unknown id.
QImage icon_image(int icon_id);

// The dialog window of a handle (nullptr when it is destroyed or not yet
// built) and the widget of its control at a template index (controls without
// an id included). GUI thread.
QWidget* dialog_widget(DialogHandle dialog);
QWidget* control_widget(DialogHandle dialog, int template_index);

// Runs the GUI thread's event loop for at most timeout_ms until pred() is
// true. Returns pred(). GUI thread. For tools and tests.
template <class Pred>
bool wait_until(Pred pred, int timeout_ms);

// The thread that created the QApplication.
bool on_gui_thread();

// One turn of the GUI thread's event loop, waiting at most max_wait_ms.
void process_events(int max_wait_ms);

// Milliseconds of a monotonic clock (not the port's clock).
long long monotonic_ms();

template <class Pred>
bool wait_until(Pred pred, int timeout_ms) {
  const long long end = monotonic_ms() + timeout_ms;
  while (!pred()) {
    long long left = end - monotonic_ms();
    if (left <= 0) return pred();
    process_events(left < 10 ? static_cast<int>(left) : 10);
  }
  return true;
}

}  // namespace zuv::qt
