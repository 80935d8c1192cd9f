// zuv-icon-png DIR: writes icon 106 of the catalogue, the program's own icon,
// for the desktop, in the layout of an icon theme: DIR/NxN/apps/zuv-upgrade.png
// at the usual sizes from 16 to 256 pixels, and DIR/scalable/apps/zuv-upgrade.svg.
// Build-time tool.
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

#include "frontend/qt/qt_frontend.h"

namespace {

// The sizes of the PNG icons, in pixels.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The 32 x 32 picture as SVG: one square per run of same-coloured pixels of
// a row.
QByteArray svg(const QImage& image) {
  QByteArray out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\" "
      "shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height(); ++y) {
    int x = 0;
    while (x < image.width()) {
      const QRgb rgb = image.pixel(x, y);
      int run = 1;
      while (x + run < image.width() && image.pixel(x + run, y) == rgb) ++run;
      if (qAlpha(rgb) != 0) {
        out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"#%4\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(run)
                   .arg(rgb & 0xffffffu, 6, 16, QLatin1Char('0'))
                   .toLatin1();
      }
      x += run;
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuv-icon-png DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QImage image = zuv::qt::icon_image(zuv::kIconAdapter);
  if (image.isNull()) return 1;
  for (int size : kSizes) {
    const QString sub = dir + QStringLiteral("/%1x%1/apps").arg(size);
    // Whole multiples keep the picture's pixels sharp; smaller sizes are
    // averaged.
    const QImage scaled = size == image.width()
                              ? image
                              : image.scaled(size, size, Qt::IgnoreAspectRatio,
                                             size % image.width() == 0 ? Qt::FastTransformation
                                                                       : Qt::SmoothTransformation);
    if (!QDir().mkpath(sub) || !scaled.save(sub + QStringLiteral("/zuv-upgrade.png"), "PNG")) {
      std::fprintf(stderr, "zuv-icon-png: could not write %s\n", qPrintable(sub));
      return 1;
    }
  }
  QFile file(dir + QStringLiteral("/scalable/apps/zuv-upgrade.svg"));
  if (!QDir().mkpath(dir + QStringLiteral("/scalable/apps")) || !file.open(QIODevice::WriteOnly) ||
      file.write(svg(image)) < 0) {
    std::fprintf(stderr, "zuv-icon-png: could not write the scalable icon\n");
    return 1;
  }
  return 0;
}
