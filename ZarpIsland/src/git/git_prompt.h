// The board's inline question: what an operation asks the user in a card
// inside the panel, and how the answer comes back.
#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace zarp::native_island {

enum class GitFallbackChoice { yes, always, never, cancel };

struct GitPrompt {
  QUuid id = QUuid::createUuid();
  std::optional<QString> repo;
  QString title;
  QString detail;
  QString confirm;
  bool fallback = false;  // the three-way question: confirm, Always, Never
  bool destructive = false;
  std::optional<QString> fieldLabel;
  std::optional<QString> toggleLabel;
  QString text;
  bool flag = false;
  std::function<void(GitFallbackChoice, const QString&, bool)> done;
};

}  // namespace zarp::native_island
