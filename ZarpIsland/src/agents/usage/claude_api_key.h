// Whether Claude Code signs in with an API key rather than a Claude
// subscription, read from Claude Code's own files as it keeps them on Linux,
// in the order its `claude auth status` applies: an `apiKeyHelper` in the
// person's settings wins over everything, then ANTHROPIC_API_KEY in the
// environment, then, without a subscription sign-in record, the key that
// `/login` stores (`primaryApiKey` in its config file). Such a person has no
// plan limits, so the usage meter says that instead of showing nothing.
// Blocking (two bounded reads of files in the home, no link followed); call
// off the GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

// Where the key comes from, in Claude Code's own words ("apiKeyHelper",
// "ANTHROPIC_API_KEY", "/login managed key"); none when it signs in with a
// subscription or not at all. `configDirectory` is CLAUDE_CONFIG_DIR when
// set; `subscriptionRecord`: a sign-in record of a Claude subscription was
// found (expired or not).
std::optional<QString> claudeApiKeySource(const QString& home, const std::optional<QString>& configDirectory,
                                          const QStringList& environment, bool subscriptionRecord);

}  // namespace zarp::native_island
