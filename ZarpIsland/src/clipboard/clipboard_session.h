// The process-wide clipboard history: the running controller (none while the
// history is off) and the folder last configured, with the two operations the
// core's calls lead to. Main thread.
//
// A clear acts only on the configured folder: the running store's is cleared
// (pinned entries and pinboards stay), and while the history is off the
// folder last configured loses its history files. Any other text is ignored,
// so a clear can never delete files of a folder that the core did not
// configure.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/clipboard_controller.h"

namespace zarp::clip {

class ClipboardSession : public QObject {
  Q_OBJECT
 public:
  explicit ClipboardSession(ControllerOptions options) : options_(std::move(options)) {}
  ~ClipboardSession() override;

  ClipboardController* current() { return current_.get(); }
  void configure(const std::string& text);
  void clear(const std::string& folder);
  void stop();

 signals:
  void controllerChanged();

 private:
  ControllerOptions options_;
  std::unique_ptr<ClipboardController> current_;
  std::optional<std::string> configured_;
};

// Paths compared as canonically equivalent Unicode text (a trailing "/" counts).
bool same_folder(const std::string& a, const std::string& b);

}  // namespace zarp::clip
