/*
 * Loads the recording options from the settings file when constructed and saves each one as it is
 * set. A setter changes its member, then calls store, which emits changed() and writes the text
 * under the key the constructor reads. Two free functions turn a typed size into a number and a
 * duration into text.
 */
#include "capture/recording_options.h"

#include <cmath>
#include <limits>

#include "clipboard/shelf_model.h"
#include "model/settings_store.h"

namespace zarp::capture {

namespace {

native_island::SettingsStore settings() {
  return native_island::SettingsStore(native_island::SettingsStore::default_path());
}

// The settings file holds text: a switch is written "true" or "false".
// Read as the design's Boolean reading: true for "true", "YES" or a
// non-zero number, false otherwise (absent included).
bool stored_bool(const std::optional<std::string>& value) {
  if (!value) return false;
  if (*value == "true" || *value == "YES" || *value == "yes") return true;
  bool number = false;
  const long long n = QString::fromStdString(*value).toLongLong(&number);
  return number && n != 0;
}

// A stored Boolean only when the value is one ("true", "false", 1, 0);
// anything else, or nothing, gives true.
bool stored_object_bool(const std::optional<std::string>& value) {
  // Unlike stored_bool, unknown text counts as on: "NO" gives true here and false there.
  if (!value) return true;
  if (*value == "true" || *value == "1") return true;
  if (*value == "false" || *value == "0") return false;
  return true;
}

}  // namespace

RecordingOptions::RecordingOptions() {
  const auto s = settings();
  microphone_ = stored_bool(s.read("captureMic"));
  systemAudio_ = stored_bool(s.read("captureAudio"));
  camera_ = stored_bool(s.read("captureCamera"));
  clicks_ = stored_object_bool(s.read("captureClicks"));
  keys_ = stored_bool(s.read("captureKeys"));
  cursor_ = stored_object_bool(s.read("captureCursor"));
  // Anything but exactly "30" gives 60, absent included.
  fps_ = s.read("captureFPS") == std::optional<std::string>("30") ? 30 : 60;
}

void RecordingOptions::store(const char* key, const std::string& value) {
  // Emitted before the write: slots called directly see the new value in this object but still the
  // old one in the file.
  emit changed();
  settings().write(key, value);
}

void RecordingOptions::setMicrophone(bool on) {
  microphone_ = on;
  store("captureMic", on ? "true" : "false");
}
void RecordingOptions::setSystemAudio(bool on) {
  systemAudio_ = on;
  store("captureAudio", on ? "true" : "false");
}
void RecordingOptions::setCamera(bool on) {
  camera_ = on;
  store("captureCamera", on ? "true" : "false");
}
void RecordingOptions::setClicks(bool on) {
  clicks_ = on;
  store("captureClicks", on ? "true" : "false");
}
void RecordingOptions::setKeys(bool on) {
  keys_ = on;
  store("captureKeys", on ? "true" : "false");
}
void RecordingOptions::setCursor(bool on) {
  cursor_ = on;
  store("captureCursor", on ? "true" : "false");
}
void RecordingOptions::setFps(int fps) {
  fps_ = fps;
  store("captureFPS", std::to_string(fps));
}

// Drops what is not a number, so "1 920 px" gives 1920 and "-5" gives 5. Zero is returned as it
// is, with no range check.
std::optional<long long> parse_size_field(const QString& text) {
  QString kept;
  for (QChar c : text)
    if (c.isNumber()) kept += c;
  if (kept.isEmpty()) return std::nullopt;
  long long value = 0;
  for (QChar c : kept) {
    // isNumber also lets through characters such as "½"; one of them rejects the whole text.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int digit = c.unicode() - '0';
    // Tested before multiplying, so the next step cannot overflow: 9223372036854775807 passes, one
    // more gives nullopt.
    if (value > (std::numeric_limits<long long>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

QString video_duration_text(double seconds) {
  if (!std::isfinite(seconds)) return {};
  const double n = std::round(seconds);
  // Compared after rounding: 59.4 gives "59s", while 59.5 rounds to 60 and goes unrounded to
  // duration_text. Negative values give "0s".
  if (n <= 59) return QStringLiteral("%1s").arg(static_cast<long long>(std::max(0.0, n)));
  return QString::fromStdString(clip::duration_text(seconds).value_or(std::string()));
}

}  // namespace zarp::capture
