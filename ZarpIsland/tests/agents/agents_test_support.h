// What the agents hub's suites share: Qt texts and dates printed by
// GoogleTest, dates at fixed seconds, and a temporary home folder.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <ostream>
#include <string>

#include "agents/agent_session.h"
#include "zarp/testing/peers.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QDateTime& date, std::ostream* out) {
  *out << date.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE

namespace zarp::native_island {

// CI installs everything the suites need, so there a missing program is a
// failure rather than a skip (the test peers' one rule).
inline bool underCi() { return zarp::test_support::peers_required(); }

inline void PrintTo(AgentStatus status, std::ostream* out) { *out << static_cast<int>(status); }

// A fixed instant plus `seconds`.
inline QDateTime at(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(1767225600000LL + static_cast<qint64>(seconds * 1000), Qt::UTC);
}

inline AgentSession sessionOf(const QString& id, AgentStatus status, const QDateTime& started) {
  AgentSession session;
  session.id = id;
  session.source = "claude";
  session.status = status;
  session.started = started;
  session.updated = started;
  return session;
}

}  // namespace zarp::native_island
