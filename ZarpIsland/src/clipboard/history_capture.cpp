/*
 * Connects screen capture and clipboard history through callbacks and keeps no state of its own.
 * In one direction the capture's deliver and copy callbacks are filled: a screenshot travels as
 * PNG bytes, a recording only as the URL of its file. In the other direction the shelf's requests
 * become calls on the capture controller. Callbacks that need a controller hold it in a QPointer
 * and test it first, so a call that comes after its destruction does no harm to it.
 */
#include "clipboard/history_capture.h"

#include <QPointer>
#include <QUrl>

#include "capture/capture_files.h"
#include "capture/loose_takes.h"
#include "capture/selection_view.h"
#include "shared/language.h"

namespace zarp::clip {

void connect_capture_to_history(capture::CaptureController& capture, ClipboardController& history) {
  QPointer<ClipboardController> owner(&history);
  capture.deliver = [owner](const capture::CaptureResult& result) {
    if (!owner) {
      // The history went (off, or another scope) while this was made: no
      // entry will name it, so it goes once nothing shows it.
      if (!result.isImage())
        if (auto folder = capture::recordings_folder()) capture::note_loose_take(*folder, result.video);
      return;
    }
    ClipCapture made;
    if (result.isImage()) made.reps = {{kPngType, result.png.toStdString()}};
    else made.urls = {QUrl::fromLocalFile(result.video).toString(QUrl::FullyEncoded).toStdString()};
    owner->deliver_capture(made, native_island::islandEnglish() ? "Screenshot" : "截图");
  };
  capture.copy = [owner](const capture::CaptureResult& result) {
    if (!owner) return;
    if (result.isImage()) {
      owner->write_own({{kPngType, result.png.toStdString()}});
    } else {
      // Only kind and URL are filled in: this entry is written to the clipboard and is not one
      // taken from the store.
      ClipEntry movie;
      movie.kind = ClipKind::file;
      movie.urls = {QUrl::fromLocalFile(result.video).toString(QUrl::FullyEncoded).toStdString()};
      owner->write_own_entry(movie);
    }
  };
}

ShelfHooks capture_shelf_hooks(capture::CaptureController& capture) {
  ShelfHooks hooks;
  QPointer<capture::CaptureController> held(&capture);
  hooks.capture = [held](ClipCaptureKind kind) {
    if (!held) return;
    switch (kind) {
      case ClipCaptureKind::area: held->captureScreenshot(false); break;
      case ClipCaptureKind::window: held->captureScreenshot(true); break;
      case ClipCaptureKind::fullScreen: held->captureFullScreen(); break;
      case ClipCaptureKind::record: held->toggleRecording(); break;
    }
  };
  // The capture cards' editor: its Done delivers (a new entry) and copies.
  hooks.annotate = [held](const QImage& image) {
    if (held)
      held->annotateImage(
          image, [] {}, [] {});
  };
  hooks.open_video = [held](const std::string& file) {
    if (held) held->openVideo(QString::fromStdString(file));
  };
  hooks.crosshair = [] { return capture::crosshairEnabled(); };
  hooks.set_crosshair = [](bool on) { capture::setCrosshairEnabled(on); };
  return hooks;
}

}  // namespace zarp::clip
