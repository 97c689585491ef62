#include "model/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>

#include "zarp/base/fs.h"

namespace zarp::native_island {

QString SettingsStore::default_path() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return base + "/" + ZARP_APP_IDENTIFIER + "/native-settings.ini";
}

namespace {

// QSettings would make the folder and the file with the process's umask.
// Made private first, they stay so: Qt replaces the file keeping the mode
// of the one it replaces. A failure is left to QSettings to meet again and
// report through its status.
const QString& made_private(const QString& path) {
  const std::filesystem::path file = path.toStdString();
  if (ensure_private_dir(file.parent_path()).ok()) (void)create_private_file(file);
  return path;
}

}  // namespace

SettingsStore::SettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(made_private(path), QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

std::optional<std::string> SettingsStore::read(const std::string& key) const {
  const QVariant value = settings_->value(QString::fromStdString(key));
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsStore::write(const std::string& key, const std::string& value) {
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
}

void SettingsStore::remove(const std::string& key) {
  settings_->remove(QString::fromStdString(key));
  settings_->sync();
}

}  // namespace zarp::native_island
