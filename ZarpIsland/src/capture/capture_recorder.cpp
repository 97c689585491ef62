#include "capture/capture_recorder.h"

#include <QDateTime>

#include "capture/capture_files.h"
#include "shared/language.h"

namespace zarp::capture {

CaptureRecorder::CaptureRecorder(QRect area, const CaptureFrozen& screen, Hooks hooks)
    : area_(area), hooks_(std::move(hooks)) {
  // The frozen image's pixels over the screen's points give the scale.
  const double scale = screen.frame.width() > 0 ? double(screen.image.width()) / screen.frame.width() : 1;
  pixels_ = QRect(qRound(area.x() * scale), qRound(area.y() * scale), qRound(area.width() * scale) & ~1,
                  qRound(area.height() * scale) & ~1);
  options_.width = area.width();
  options_.height = area.height();
  options_.fullScreen = area == screen.frame;
}

CaptureRecorder::~CaptureRecorder() { take_.cancel(); }

void CaptureRecorder::present() {
  const auto folder = capture_work_folder();
  if (!folder) {
    finished_ = true;
    hooks_.finished(std::nullopt, false);
    return;
  }
  RecordingSettings settings;
  settings.area = pixels_;
  settings.fps = options_.fps();
  settings.cursor = options_.cursor();
  if (options_.systemAudio()) settings.audio_source = default_monitor_source();
  else if (options_.microphone()) settings.audio_source = "default";
  settings.output = unique_in(*folder, captureFileName(kRecordingKind, QDateTime::currentDateTime(), "mov"));
  const auto started = take_.start(settings);
  if (!started.ok()) {
    options_.notice =
        QStringLiteral("%1%2").arg(native_island::islandEnglish() ? "Couldn't start recording: " : "没能开始录屏：",
                                   QString::fromStdString(started.error()));
    finished_ = true;
    hooks_.finished(std::nullopt, false);
    return;
  }
  options_.recording = true;
  if (hooks_.onStart) hooks_.onStart();
}

void CaptureRecorder::stop() {
  if (finished_ || !take_.running()) return;
  options_.recording = false;
  auto file = take_.stop();
  finished_ = true;
  if (file.ok()) hooks_.finished(QString::fromStdString(file.value().string()), false);
  else hooks_.finished(std::nullopt, false);
}

CaptureServices desktop_services_with_recorder() {
  CaptureServices services = CaptureServices::desktop();
  services.makeRecording = [](QRect area, const CaptureFrozen& screen, CaptureRecording::Hooks hooks) {
    return std::unique_ptr<CaptureRecording>(std::make_unique<CaptureRecorder>(area, screen, std::move(hooks)));
  };
  return services;
}

}  // namespace zarp::capture
