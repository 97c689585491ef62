// The quota meters of the island header as the views read them: one meter
// per shown quota with a battery per window (its shape, level and colour),
// the inline row of the quota in detail fitted to its width, the texts in
// the island's language, and the click that opens or closes the detail.
#pragma once

#include <QObject>
#include <QRectF>
#include <QVariantList>

#include <optional>

#include "agents/services/agent_services.h"

namespace zarp::native_island {

struct AgentBatteryShape {
  QRectF body;
  double radius = 0, stroke = 0;
  QRectF inner;
  double innerRadius = 0;
  std::optional<QRectF> fill;
  QRectF cap;
  bool operator==(const AgentBatteryShape&) const = default;
};
// 6 points wide when thin, else 9; 16 high.
AgentBatteryShape agentBatteryShape(double remaining, bool thin);
bool windowIsThin(const QString& label);
double quotaBatteriesWidth(const AgentQuota& quota);
// The level colour from the remaining fraction: "red", "orange" or "green".
QString batteryLevelColor(double remaining);
// 0: full countdowns, 1: compact, 2: only windows under a day, 3: none.
int inlineFitLevel(const QList<AgentQuotaWindow>& windows, const QDateTime& now, double width, bool english);

class QuotaView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList meters READ meters NOTIFY changed)
  Q_PROPERTY(QString detailSource READ detailSource NOTIFY changed)
  // The one quota running low, for the compact island ({source, batteries,
  // summary}; empty when none is).
  Q_PROPERTY(QVariantMap lowQuota READ lowQuota NOTIFY changed)

 public:
  // `english`: the island's language now.
  QuotaView(AgentServices& services, std::function<bool()> english, QObject* parent = nullptr);
  // Whether the header's meters are slid out (none: only "always" shows them).
  std::function<bool()> metersShown;
  QVariantList meters() const;
  QVariantMap lowQuota() const;
  QString detailSource() const { return services_.quotaDetail().value_or(QString()); }
  // The inline row's pieces for the quota in detail at `width`.
  Q_INVOKABLE QVariantMap inlineRow(double width) const;
  Q_INVOKABLE void toggle(const QString& source) { services_.toggleQuotaDetail(source); }

 signals:
  void changed();

 private:
  // The meter's text for Claude on an API key, which has no windows.
  std::optional<QString> apiKeyNote(const AgentQuota& quota, bool english) const;
  AgentServices& services_;
  std::function<bool()> english_;
};

}  // namespace zarp::native_island
