// A picture of noise, which PNG cannot shrink: a large capture of side² × 3
// bytes and more, the same for every run (a fixed seed).
#pragma once

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

inline QImage noise_picture(int side) {
  QImage noise(side, side, QImage::Format_RGB32);
  QRandomGenerator random(67);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = random.generate() | 0xff000000u;
  }
  return noise;
}

inline QByteArray noise_png(int side) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  noise_picture(side).save(&buffer, "PNG");
  return png;
}
