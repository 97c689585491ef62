// The options of one screen recording: seven lasting switches kept in the
// island's settings file under the design's keys (written on every
// assignment) and six values that live with their recorder. Also the
// recording bar's size-field reading and the video card's duration text.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace zarp::capture {

class RecordingOptions : public QObject {
  Q_OBJECT
 public:
  // Reads "captureMic", "captureAudio", "captureCamera", "captureClicks",
  // "captureKeys", "captureCursor" and "captureFPS" once.
  RecordingOptions();

  bool microphone() const { return microphone_; }
  bool systemAudio() const { return systemAudio_; }
  bool camera() const { return camera_; }
  bool clicks() const { return clicks_; }
  bool keys() const { return keys_; }
  bool cursor() const { return cursor_; }
  int fps() const { return fps_; }
  void setMicrophone(bool on);
  void setSystemAudio(bool on);
  void setCamera(bool on);
  void setClicks(bool on);
  void setKeys(bool on);
  void setCursor(bool on);
  void setFps(int fps);

  // Not stored.
  int width = 0, height = 0, seconds = 0;
  bool fullScreen = false, recording = false;
  std::optional<QString> notice;
  // Tells the views that one of the plain values above changed.
  void notify() { emit changed(); }

 signals:
  void changed();

 private:
  void store(const char* key, const std::string& value);
  bool microphone_, systemAudio_, camera_, clicks_, keys_, cursor_;
  int fps_;
};

// A size field's text as a number: every character that is not a number
// dropped ("-", "+", blanks, commas, points), then ASCII digits only, within
// 64 bits; none otherwise.
std::optional<long long> parse_size_field(const QString& text);

// The video card's duration: "7s" up to 59 whole seconds, else "m:ss" or
// "h:mm:ss" as the clipboard history writes durations.
QString video_duration_text(double seconds);

}  // namespace zarp::capture
