// zuv-screenshots DIR: renders every dialog of the catalogue, filled with the
// texts a run shows, and a failure box, to PNG files in DIR. Meant for the
// offscreen platform (scripts/screenshots sets it).
// zuv-screenshots --compact FILE...: rewrites PNG files as small as they go
// without losing a pixel (a palette where 256 colours or fewer are used, the
// strongest compression; a file that comes out no smaller stays as it is), for
// the pictures kept in the source tree.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/ui/failure.h"
#include "frontend/qt/qt_frontend.h"
#include "frontend/samples/dialog_samples.h"
#include "port/windowing.h"

namespace {

using namespace zuv;

// Opens one dialog from a core thread, as the program does, and leaves it
// open.
DialogHandle open_dialog(int id) {
  DialogHandle d = samples::open_sample(id);
  // A value-returning call: everything posted before it has been applied.
  char ignored[2];
  win_get_text(d, kIdCancel, ignored, sizeof ignored);
  return d;
}

// The window as a desktop shows it: a title bar with the window's title and
// close box (drawn here, since the offscreen platform has no decorations)
// above the grabbed client area.
bool save(QWidget* w, const QString& path) {
  if (!w) return false;
  w->repaint();
  const QPixmap client = w->grab();
  const int bar = 22;
  QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
  image.fill(QColor(0x3c, 0x5a, 0x8c));
  QPainter p(&image);
  p.drawPixmap(1, bar, client);
  p.setPen(Qt::white);
  QFont font = QApplication::font();
  font.setBold(true);
  p.setFont(font);
  const QRect title_area(6, 0, image.width() - 30, bar);
  p.drawText(title_area, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font).elidedText(w->windowTitle(), Qt::ElideRight, title_area.width()));
  p.drawText(QRect(image.width() - 22, 0, 18, bar), Qt::AlignCenter, QStringLiteral("\u00d7"));
  p.end();
  return image.save(path, "PNG");
}

// Rewrites one PNG file as described above.
bool compact(const QString& path) {
  QImage image(path);
  if (image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height() && colours.size() <= 256; ++y)
    for (int x = 0; x < image.width() && colours.size() <= 256; ++x)
      colours.insert(image.pixel(x, y));
  if (colours.size() <= 256) {
    QList<QRgb> table(colours.begin(), colours.end());
    image = image.convertToFormat(QImage::Format_Indexed8, table,
                                  Qt::ThresholdDither | Qt::AvoidDither);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 0)) return false;
  QFile file(path);
  if (bytes.size() >= file.size()) return true;  // already as small
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--compact") == 0) {
    QGuiApplication app(argc, argv);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
      if (!compact(QString::fromLocal8Bit(argv[i]))) {
        std::fprintf(stderr, "could not compact %s\n", argv[i]);
        ++failures;
      }
    }
    return failures == 0 ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuv-screenshots DIR | --compact FILE...\n");
    return 2;
  }
  QApplication app(argc, argv);
  qt::start_front_end();
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  int failures = 0;

  std::atomic<bool> ready{false};
  std::atomic<DialogHandle> current{nullptr};
  std::atomic<int> want{0};
  std::atomic<bool> quit{false};
  std::thread core([&] {
    samples::prepare_session();
    for (;;) {
      while (want.load() == 0 && !quit.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (quit.load()) break;
      int id = want.exchange(0);
      if (DialogHandle old = current.exchange(nullptr)) win_destroy(old);
      if (id > 0) {
        current.store(open_dialog(id));
      } else {
        report_failure(samples::kSampleFailure);
      }
      ready.store(true);
    }
    if (DialogHandle old = current.exchange(nullptr)) win_destroy(old);
  });

  auto grab_dialog = [&](int id, const char* name) {
    ready.store(false);
    want.store(id);
    if (!qt::wait_until([&] { return ready.load(); }, 10000)) {
      std::fprintf(stderr, "dialog %d did not open\n", id);
      ++failures;
      return;
    }
    qt::wait_until([] { return false; }, 100);
    QString path = dir + QStringLiteral("/%1-%2.png").arg(id).arg(QString::fromLatin1(name));
    if (save(qt::dialog_widget(current.load()), path)) {
      std::printf("%s\n", path.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "could not write %s\n", path.toLocal8Bit().constData());
      ++failures;
    }
  };
  for (const samples::Sample& s : samples::dialog_samples()) grab_dialog(s.id, s.name);

  // A failure box, from the core thread as a run shows it.
  ready.store(false);
  want.store(-1);
  QMessageBox* box = nullptr;
  qt::wait_until(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible()) return true;
        return false;
      },
      10000);
  if (box) {
    qt::wait_until([] { return false; }, 100);
    QString path = dir + QStringLiteral("/box-failure.png");
    if (save(box, path))
      std::printf("%s\n", path.toLocal8Bit().constData());
    else
      ++failures;
    box->button(QMessageBox::Ok)->click();
  } else {
    ++failures;
  }
  qt::wait_until([&] { return ready.load(); }, 10000);
  quit.store(true);
  qt::wait_until([] { return false; }, 50);
  core.join();
  qt::stop_front_end();
  return failures == 0 ? 0 : 1;
}
