#include "clipboard/clipboard_session.h"

#include <QString>

namespace zarp::clip {

bool same_folder(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
         QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

ClipboardSession::~ClipboardSession() { stop(); }

void ClipboardSession::stop() {
  if (!current_) return;
  // Those who hold the old controller let go of it while it still exists.
  std::unique_ptr<ClipboardController> old = std::move(current_);
  old->stop();
  emit controllerChanged();
}

void ClipboardSession::configure(const std::string& text) {
  auto config = clip_config_from_text(text);
  if (!config.ok()) return;  // a running history keeps running
  // Only an absolute folder is a history folder; a relative one would land
  // wherever the process happens to run.
  if (config->dir && !std::filesystem::path(*config->dir).is_absolute()) return;
  if (config->dir) configured_ = config->dir;
  if (config->active && config->dir) {
    if (current_ && same_folder(current_->dir().string(), *config->dir)) return;
    stop();
    current_ = std::make_unique<ClipboardController>(std::filesystem::path(*config->dir), options_);
    emit controllerChanged();
    return;
  }
  stop();
}

void ClipboardSession::clear(const std::string& folder) {
  if (current_ && same_folder(current_->dir().string(), folder)) {
    current_->store().clear_all();
    emit current_->entriesChanged();
    return;
  }
  if (configured_ && same_folder(*configured_, folder)) remove_history_files(*configured_);
}

}  // namespace zarp::clip
