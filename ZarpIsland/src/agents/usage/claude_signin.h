// Claude Code's own sign-in, as the usage reader borrows it: the record in
// the Secret Service (when the default folder is in use) or in
// ".credentials.json", whether it has expired, a usable access token from it,
// and one run of the real `claude` that lets Claude Code renew it. The record
// is only read; the token lives in memory for one request. Blocking.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

#include "zarp/keychain/keychain.h"

namespace zarp::native_island {

inline constexpr char kClaudeCredentialsService[] = "Claude Code-credentials";
inline constexpr std::chrono::seconds kClaudeRenewTimeout{60};

// CLAUDE_CONFIG_DIR of this process, when set.
std::optional<QString> claudeConfigDirectory();
// `keychain` is asked only when the configuration folder is the default one;
// its item is the service above for the user's account.
std::optional<std::string> readClaudeCredentials(const QString& home, const std::optional<QString>& configDirectory,
                                                 const keychain::Keychain& keychain);
bool claudeCredentialsExpired(const std::string& record, const QDateTime& now);
// The record holds a Claude subscription's sign-in (expired or not).
bool isClaudeSubscriptionRecord(const std::string& record);
// Refused: empty, any byte outside "!" … "~", or expired.
std::optional<std::string> claudeAccessToken(const std::string& record, const QDateTime& now);
// ~/.local/bin/claude, ~/.claude/local/claude, then the PATH's claude, the
// usual install folders last.
std::optional<QString> findClaudeExecutable(const QString& home, const QString& path);
// The environment the renewal run gets: every CLAUDE* and ANTHROPIC*
// variable gone but CLAUDE_CONFIG_DIR.
QStringList renewalEnvironment(const QStringList& environment);
// `claude -p /usage --setting-sources "" --no-session-persistence` in the
// temporary folder with nothing on its streams, its group ended after the
// time-out; true when it exited 0.
bool renewClaudeSignIn(const QString& program, const QStringList& environment,
                       std::chrono::milliseconds timeout = kClaudeRenewTimeout);

}  // namespace zarp::native_island
