// zuv-screenshots DIR: renders every dialog of the catalogue, filled with the
// texts a run shows, and a failure box, to PNG files in DIR. Meant for the
// offscreen platform (scripts/screenshots sets it).
#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "frontend/qt/qt_frontend.h"
#include "port/windowing.h"

namespace {

using namespace zuv;

// Texts that the wizard's own procedures set (they are not reachable from
// here); the shared procedures below run as they are.
constexpr const char* kWelcome =
    "Welcome to the Kelvro Firmware Upgrade Utility!\r\n\r\nTo begin, select the [Upgrade "
    "Firmware]\r\noption if you would like upgrade the fimrware\r\non a normal ZUV "
    "unit.\r\n\r\nIf your ZUV has a corrupted image and the\r\nStatus LED is blinking "
    "irratically, select\r\nthe [Recover Firmware] option and follow the\r\non-screen "
    "instructions.";
constexpr const char* kWarning =
    "WARNING: Forcing a firmware upgrade on your ZUV\r\nwithout prior approval from your "
    "service provider or\r\nnetwork administrator may cause interruption to your\r\nservice.  "
    "If your ZUV is managed by a service\r\nprovider who retains administrative control of "
    "the\r\ndevice, please contact the service provider for\r\nauthorization before "
    "proceeding.  In such cases, the\r\nmost current, approved for service firmware "
    "is\r\nautomatically provided by your service provider without\r\nany onus on the end "
    "user to upgrade manually.";
constexpr const char* kConfirm =
    "The following information was extracted\r\nfrom your ZUV. Please click \"Upgrade\"\r\nif "
    "you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";
constexpr const char* kWaiting =
    "Firmware upload will begin when the ZUV is idle, where the ZUV will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\nIf firmware download does not start, please check that you have done "
    "the following: a) Hangup properly all the phones attached to the ZUV, b) Disable any "
    "firewall software (such as Internet Connection Firewall) on this PC, and c) Make sure that "
    "this PC and the ZUV are on the same LAN subnet; it will not work for example if this PC is "
    "behind a router while the ZUV is in front of it.";
constexpr const char* kSuccess =
    "Your ZUV has been successfully\r\nupgraded to the version shown\r\nbelow.";

ProcResult fill_proc(DialogHandle d, const DialogEvent& e) {
  if (e.kind != DialogEventKind::Init) return ProcResult::NotHandled;
  char title[128];
  switch (*static_cast<const int*>(e.param)) {
    case kDlgWelcome:
      win_set_text(d, 1031, kWelcome);
      break;
    case kDlgWarning:
      format_text(title, sizeof title, "%s Firmware Upgrade", g_session.product_display_name);
      win_set_title(d, title);
      win_set_text(d, 1021, kWarning);
      win_set_focus(d, kIdCancel);
      break;
    case kDlgConfirm:
      format_text(title, sizeof title, "Confirm Upgrade to Ver. %s", image_version_text());
      win_set_title(d, title);
      win_set_text(d, 1007, kConfirm);
      win_set_text(d, 1002, "ZUV41A0012345");
      win_set_text(d, 1003, "00:1A:2B:3C:4D:5E");
      win_set_text(d, 1004, "4.1.2.5");
      win_set_text(d, 1005, "2.0.1");
      win_set_text(d, 1006, "ZUV-4100");
      break;
    case kDlgWaiting:
      win_set_text(d, 1032, kWaiting);
      set_progress_range(d, 1000);
      set_progress_position(d, 420);
      break;
    case kDlgUpload:
      win_set_title(d, "Uploading Firmware to ZUV@192.168.1.20 524288/1048699 Bytes");
      set_progress_range(d, 2049);
      set_progress_position(d, 1024);
      break;
    case kDlgSuccess:
      win_set_title(d, "ZUV@192.168.1.20 Upgrade Successful!");
      win_set_text(d, 1007, kSuccess);
      win_set_text(d, 1004, "4.1.2.7-sample");
      break;
    default:
      break;
  }
  centre_window(d);
  return ProcResult::Handled;
}

struct Shot {
  int id;
  const char* name;
};

constexpr Shot kShots[] = {
    {kDlgWelcome, "welcome"},   {kDlgWarning, "warning"},        {kDlgAddress, "address"},
    {kDlgAddressPhone, "address-phone"}, {kDlgSerial, "serial"}, {kDlgConnecting, "connecting"},
    {kDlgPassword, "password"}, {kDlgConfirm, "confirm"},        {kDlgWaiting, "waiting"},
    {kDlgUpload, "upload"},     {kDlgSuccess, "success"},
};

// Opens one dialog from a core thread, as the program does, with what the
// user would have typed, and leaves it open.
DialogHandle open_dialog(int id) {
  DialogHandle d = nullptr;
  int param = id;
  switch (id) {
    case kDlgAddress:
    case kDlgAddressPhone:
      g_session.phone_family = id == kDlgAddressPhone ? 1 : 0;
      d = win_create_modeless(nullptr, id, address_dialog_proc, nullptr);
      win_set_text(d, 1000, "192.168.1.20");
      break;
    case kDlgSerial:
      d = win_create_modeless(nullptr, id, serial_dialog_proc, nullptr);
      win_set_text(d, 1027, "ZUV41A0012345");
      break;
    case kDlgConnecting:
      copy_text(g_session.device_label, "192.168.1.20");
      d = win_create_modeless(nullptr, id, connecting_dialog_proc, nullptr);
      set_progress_position(d, 37);
      break;
    case kDlgPassword:
      d = win_create_modeless(nullptr, id, password_dialog_proc, nullptr);
      win_set_text(d, 1005, "secret");
      break;
    default:
      d = win_create_modeless(nullptr, id, fill_proc, &param);
      break;
  }
  win_show(d);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuv-screenshots DIR\n");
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
    init_session();
    copy_text(g_session.device_label, "192.168.1.20");
    for (;;) {
      while (want.load() == 0 && !quit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (quit.load()) break;
      int id = want.exchange(0);
      if (DialogHandle old = current.exchange(nullptr)) win_destroy(old);
      if (id > 0) {
        current.store(open_dialog(id));
      } else {
        report_failure("Upgrade Failed: ZUV not responding after firmware upload");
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
  for (const Shot& s : kShots) grab_dialog(s.id, s.name);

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
