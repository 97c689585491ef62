// The launcher as the island's views read it: the composer's fields and
// texts, and the buttons' actions. The menus (folder, target) are the
// controller's.
#pragma once

#include <QObject>

#include "agents/launcher/agent_launcher.h"

namespace zarp::native_island {

// A thin layer between the bindings and the launcher: the getters read its fields at the moment of
// the call and the invokables forward to it, so no composer state lives here. The launcher is held
// by reference and must outlive this object.
class LauncherView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool open READ open NOTIFY changed)
  Q_PROPERTY(QString folderName READ folderName NOTIFY changed)
  Q_PROPERTY(QString cwd READ cwd NOTIFY changed)
  Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
  Q_PROPERTY(QString source READ source NOTIFY changed)
  Q_PROPERTY(QString targetTitle READ targetTitle NOTIFY changed)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
  Q_PROPERTY(bool launching READ launching NOTIFY changed)
  Q_PROPERTY(bool codexAvailable READ codexAvailable NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)

 public:
  LauncherView(AgentLauncher& launcher, std::function<bool()> english, QObject* parent = nullptr);
  // The fields are read directly, so a binding notices a new value only once the shared changed
  // signal has been sent.
  bool open() const { return launcher_.open; }
  QString cwd() const { return launcher_.cwd; }
  QString folderName() const;
  QString prompt() const { return launcher_.prompt; }
  QString source() const { return launcher_.source; }
  QString targetTitle() const;
  QString placeholder() const;
  bool launching() const { return launcher_.launching; }
  bool codexAvailable() const { return launcher_.codexAvailable; }
  QString note() const { return launcher_.note; }

  Q_INVOKABLE void toggle() { launcher_.toggleComposer(); }
  // Opens the composer on `folder` (empty: the folder it would propose).
  Q_INVOKABLE void begin(const QString& folder) {
    // A QString argument has no "absent" value, so the empty string stands for it and becomes
    // nullopt here.
    launcher_.begin(folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
  }
  Q_INVOKABLE void close() { launcher_.closeComposer(); }
  Q_INVOKABLE void launch() { launcher_.launch(); }
  Q_INVOKABLE void setPrompt(const QString& text) {
    launcher_.setPrompt(text);
    // Sent from here so that bindings read the prompt again whether or not the launcher signals
    // for it.
    emit changed();
  }
  Q_INVOKABLE void selectSource(const QString& source) { launcher_.selectSource(source); }

 signals:
  void changed();

 private:
  AgentLauncher& launcher_;
  // Asked again on each use rather than stored as a bool, so texts follow the language in force
  // when they are read.
  std::function<bool()> english_;
};

}  // namespace zarp::native_island
