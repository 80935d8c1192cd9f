// The peer of the start-up benchmark: a minimal Qt program that shows one
// empty dialog and ends as soon as it has been painted.
#include <QApplication>
#include <QDialog>
#include <QEvent>

#include <cstdlib>

namespace {
class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && qobject_cast<QDialog*>(watched)) std::_Exit(0);
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FirstPaint filter;
  app.installEventFilter(&filter);
  QDialog dialog;
  dialog.show();
  return QApplication::exec();
}
