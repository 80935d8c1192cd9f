/*
 * Gives the GUI-thread test body ways to drive core threads and find their windows. CoreThread
 * runs its body on a separate thread and sets a done flag when the body returns. finish serves the
 * GUI thread through wait_until until that flag is set, then applies posted events. The finders
 * match visible top-level widgets by the zuvTemplateId property, and child widgets by
 * zuvControlId.
 */
#include "qt_test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include "core/ui/catalogue.h"

namespace zuv::qt::test {

CoreThread::CoreThread(std::function<void()> body)
    : thread_([this, body = std::move(body)] {
        body();
        done_.store(true);
      }) {}

CoreThread::~CoreThread() {
  // A thread that missed finish's time-out is detached rather than joined, so the destructor does
  // not block on a body that never returns.
  if (!thread_.joinable()) return;
  if (finish())
    thread_.join();
  else
    thread_.detach();
}

bool CoreThread::finish(int timeout_ms) {
  bool ok = wait_until([this] { return done_.load(); }, timeout_ms);
  // What the thread posted before it returned (a window's destruction) is
  // applied before the test goes on.
  QCoreApplication::sendPostedEvents();
  return ok;
}

QWidget* visible_dialog(int template_id) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->property("zuvTemplateId").toInt() == template_id) return w;
  return nullptr;
}

QWidget* wait_for_dialog(int template_id, int timeout_ms) {
  QWidget* found = nullptr;
  wait_until([&] { return (found = visible_dialog(template_id)) != nullptr; }, timeout_ms);
  // Let everything the core posted with the opening be applied.
  wait_until([] { return false; }, 20);
  return found;
}

QWidget* control_of(QWidget* dialog, int control_id) {
  if (!dialog) return nullptr;
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("zuvControlIndex").isValid() &&
        w->property("zuvControlId").toInt() == control_id)
      return w;
  return nullptr;
}

void type_keys(QWidget* dialog, const QString& text) {
  for (QChar c : text) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    // A character outside Latin-1 becomes 0 through toLatin1.
    QTest::keyClick(target, c.toLatin1());
  }
}

}  // namespace zuv::qt::test
