// A picture for the journal's entry (a pasted image, a captured screen) as
// PNG bytes, encoded on the thread pool: a full screen takes a good part of
// a second, too long for the GUI thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <functional>

namespace zarp::native_island {

QByteArray encode_png(const QImage& image);  // empty when it cannot be encoded

// `done` gets the bytes on the main thread (empty when encoding failed),
// unless `context` has been destroyed by then.
void encode_png_off_thread(QImage image, QObject* context, std::function<void(QByteArray)> done);

}  // namespace zarp::native_island
