/*
 * Turns an image into PNG bytes in memory; the off-thread variant runs the same encode_png on the
 * global pool and hands its result to `done`.
 */
#include "shared/png_encoding.h"

#include <QBuffer>

#include "shared/off_thread.h"

namespace zarp::native_island {

QByteArray encode_png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  // A failed save also returns empty, so partial bytes never get out.
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return png;
}

void encode_png_off_thread(QImage image, QObject* context, std::function<void(QByteArray)> done) {
  run_off_thread(
      *QThreadPool::globalInstance(), context, [image = std::move(image)] { return encode_png(image); },
      std::move(done));
}

}  // namespace zarp::native_island
