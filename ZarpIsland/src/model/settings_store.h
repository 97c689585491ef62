// The native settings file: one INI file under $XDG_CONFIG_HOME/<identifier>/
// that holds the island's stored preferences and its tab-tip state (the
// "ZarpIsland." keys). Writes are flushed at once (QSettings replaces the
// file through a temporary one).
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace zarp::native_island {

class SettingsStore {
 public:
  // The program's file.
  static QString default_path();
  explicit SettingsStore(const QString& path);
  ~SettingsStore();

  std::optional<std::string> read(const std::string& key) const;
  void write(const std::string& key, const std::string& value);
  void remove(const std::string& key);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace zarp::native_island
