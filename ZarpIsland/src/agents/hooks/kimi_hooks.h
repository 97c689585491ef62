// Kimi CLI reads its hooks from TOML: the island keeps one block between
// marker comments at the end of the config, which it rewrites byte for byte
// and strips again without touching the user's own text. A damaged block (a
// marker without its partner, or two blocks) is refused before anything is
// written.
#pragma once

#include <QString>

#include <vector>

#include "zarp/base/result.h"

namespace zarp::native_island {

struct AgentKimiHooks {
  QString url;  // the config.toml (need not exist)

  // One per existing folder ".kimi-code", ".kimi" under home, in that order.
  static std::vector<AgentKimiHooks> configs(const QString& home);
  QStringList events() const;
  QString managedBlock() const;
  // Empty when the file is missing; fails when it cannot be read.
  Result<QString> read() const;
  // One-time backup of an existing config, then an atomic write.
  Status write(const QString& text) const;
};

Result<QString> strippingManagedBlock(const QString& text);

}  // namespace zarp::native_island
