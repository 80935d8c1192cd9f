#include "frontend/qt/program.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/wizard/wizard.h"
#include "frontend/qt/qt_frontend.h"
#include "frontend/qt/qt_widgets.h"
#include "port/system.h"

namespace zuv::qt {

namespace {

constexpr const char* kNoDisplay =
    "zuv-upgrade needs a graphical desktop to show its dialogs, and there is none here";

bool g_starting = true;
QString g_start_warning;

// Qt ends the process with a fatal message when it cannot open the display;
// say it plainly instead. Warnings from the start are kept for that message.
void message_handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (g_starting) {
    if (type == QtFatalMsg) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "%s: the display \"%s\" could not be opened (%s).\n", kNoDisplay,
                   display ? display : "",
                   g_start_warning.isEmpty() ? "no platform plugin could start"
                                             : g_start_warning.toLocal8Bit().constData());
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) g_start_warning = text;
    return;
  }
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  // The offscreen platform's notes about what it cannot do.
  if (text.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool display_named() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

int core_thread(void* instance) {
  int status = run_wizard(instance);
  // Every ending leaves with status 0, without toolkit teardown on this thread.
  sys_exit_process(status);
}

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(void (*hook)()) : hook_(hook) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (hook_ && event->type() == QEvent::Paint && dynamic_cast<DialogWidget*>(watched)) {
      auto hook = hook_;
      hook_ = nullptr;
      hook();
    }
    return false;
  }

 private:
  void (*hook_)();
};

}  // namespace

int run_program(int argc, char** argv, const ProgramHooks* hooks) {
  if (!display_named()) {
    std::fprintf(stderr,
                 "%s: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                 "Start it from a desktop session (or under Xvfb, with DISPLAY set).\n",
                 kNoDisplay);
    return 1;
  }
  qInstallMessageHandler(message_handler);
  static QApplication* app = new QApplication(argc, argv);  // never torn down
  g_starting = false;
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("zuv-upgrade"));
  QApplication::setDesktopFileName(QStringLiteral("zuv-upgrade"));
  start_front_end();
  FirstPaint first_paint(hooks ? hooks->first_dialog_painted : nullptr);
  if (hooks && hooks->first_dialog_painted) app->installEventFilter(&first_paint);
  if (!sys_thread_start(core_thread, app)) {
    std::fprintf(stderr, "zuv-upgrade: no thread could be started for the wizard.\n");
    return 1;
  }
  QApplication::exec();
  // Only the wizard ends the process; the event loop does not stop before.
  sys_exit_process(0);
}

}  // namespace zuv::qt
