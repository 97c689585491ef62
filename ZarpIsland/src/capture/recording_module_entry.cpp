// The recording module's entry (recording_module.h): the recorder, Quick
// Look and the video window over FFmpeg and Qt Multimedia, behind the
// island's abstract `RecordingModule`.
#include <memory>

#include "capture/capture_recorder.h"
#include "capture/quick_look.h"
#include "capture/recording_module.h"
#include "capture/video_window.h"
#include "shared/language.h"

namespace {

// Forwards the island's calls to classes linked into the module, so the island needs only the
// abstract interface.
class ModuleRecording final : public zarp::capture::RecordingModule {
 public:
  std::unique_ptr<zarp::capture::CaptureRecording> makeRecording(
      QRect area, const zarp::capture::CaptureFrozen& screen, zarp::capture::CaptureRecording::Hooks hooks) override {
    return std::make_unique<zarp::capture::CaptureRecorder>(area, screen, std::move(hooks));
  }
  void quickLook(const zarp::capture::CaptureResult& result) override { zarp::capture::CaptureQuickLook::open(result); }
  QWidget* openVideoWindow(const QString& file, zarp::capture::VideoWindowHooks hooks) override {
    auto* window = new zarp::capture::CaptureVideoWindow(file);
    // An empty hook leaves the window's own member as it was constructed.
    if (hooks.changed) window->onChange = std::move(hooks.changed);
    if (hooks.copy) window->onCopy = std::move(hooks.copy);
    if (hooks.reveal) window->reveal = std::move(hooks.reveal);
    window->show();
    window->raise();
    window->activateWindow();
    // Handed over as a plain pointer: nothing here keeps or deletes it.
    return window;
  }
  void setEnglish(bool english) override { zarp::native_island::setIslandEnglish(english); }
};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so dlsym finds it by
// kRecordingModuleEntry; a rename must change both.
extern "C" __attribute__((visibility("default"))) void* zarp_capture_recording_module() {
  static ModuleRecording module;
  // Cast to the base before becoming void*, since the island casts it back to exactly that type.
  // The object is static: the caller must not delete it.
  return static_cast<zarp::capture::RecordingModule*>(&module);
}
