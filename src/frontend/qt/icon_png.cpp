// zuv-icon-png OUT: writes icon 106 of the catalogue, the program's own icon,
// as a PNG (for the desktop entry). Build-time tool.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "frontend/qt/qt_frontend.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuv-icon-png OUT.png\n");
    return 2;
  }
  QImage image = zuv::qt::icon_image(zuv::kIconAdapter);
  if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "zuv-icon-png: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
