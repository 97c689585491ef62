#include "model/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace zarp::native_island {

QString SettingsStore::default_path() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return base + "/" + ZARP_APP_IDENTIFIER + "/native-settings.ini";
}

SettingsStore::SettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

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

}  // namespace zarp::native_island
