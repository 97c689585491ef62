/*
 * Turns the quotas held by AgentServices into the maps and lists the island header draws. A
 * window's remaining fraction gives both its battery's geometry and its colour, and batteriesOf
 * packs these for the low-quota and meter maps. The inline row shows texts instead, and
 * inlineFitLevel picks how much countdown detail goes into the given width. Nothing is cached:
 * services and language are asked again on each read, and `changed` passes on the services' own
 * signal.
 */
#include "model/quota_view.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "agents/usage/usage_texts.h"
#include "shared/ages.h"

namespace zarp::native_island {

namespace {

// Rounds to the nearest half point: 1.35 becomes round(2.7) / 2 = 1.5.
double half(double x) { return std::round(2 * x) / 2; }

// `used` is a percentage, so 130 clamps to 0 left. std::clamp lets NaN through, since its
// comparisons are false; NaN then counts as full.
double remainingOf(const AgentQuotaWindow& w) {
  const double r = std::clamp(1 - w.used / 100, 0.0, 1.0);
  return std::isnan(r) ? 1 : r;
}

QFont rowFont(bool semibold) {
  // The row's 11.5-point text, as the island's points are pixels: 12.
  QFont font;
  font.setPixelSize(12);
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}

// Rounds each text up to a whole pixel, so a sum of pieces doesn't come out too narrow.
double measure(const QString& text, bool semibold) {
  return std::ceil(QFontMetricsF(rowFont(semibold)).horizontalAdvance(text));
}

QString shareText(const AgentQuotaWindow& w) {
  const double t = std::clamp(1 - w.used / 100, 0.0, 1.0);
  return QString::number(static_cast<long long>(std::round(t * 100))) + "%";
}

// inlineFitLevel and inlineRow both ask this, so the measured row and the one handed out agree.
// Both then dereference `resets`, which holds because a missing or past reset returns false first.
bool countdownShown(const AgentQuotaWindow& w, const QDateTime& now, int level) {
  if (!w.resets || *w.resets <= now || level >= 3) return false;
  // Level 2 keeps countdowns only for windows under 1440 minutes, one day; a label without known
  // minutes loses its countdown.
  if (level == 2) {
    const auto m = windowMinutes(w.label);
    return m && *m < 1440;
  }
  return true;
}

}  // namespace

bool windowIsThin(const QString& label) {
  const auto m = windowMinutes(label);
  return m && *m < 1440;
}

// Sizes scale from the width, rounded to half points with lower bounds. At 9 points wide, stroke
// 1, pad 1, cap 1.5 and gap 0.5 give a body from y 2 to 16, and the inset of 2 leaves an inner
// area of 5 by 10.
AgentBatteryShape agentBatteryShape(double remaining, bool thin) {
  const double w = thin ? 6 : 9;
  const double stroke = std::max(half(0.12 * w), 1.0), pad = std::max(half(0.09 * w), 0.5);
  const double capHeight = std::max(half(0.15 * w), 1.0), gap = std::max(half(0.05 * w), 0.5);
  AgentBatteryShape s;
  s.body = QRectF(0, capHeight + gap, w, 16 - capHeight - gap);
  s.radius = half(0.3 * w);
  s.stroke = stroke;
  const double inset = stroke + pad;
  s.inner = s.body.adjusted(inset, inset, -inset, -inset);
  s.innerRadius = std::max(std::min(s.radius - stroke - pad, s.inner.width() / 2), 0.5);
  const double capWidth = std::max(half(0.36 * w), 2.0);
  s.cap = QRectF((w - capWidth) / 2, 0, capWidth, capHeight);
  // NaN and values from 1 up draw full. At 0 or below `fill` stays unset, while the smallest
  // positive rest still gets 1 point. With 0.5 left at 9 points wide, the fill runs from y 9 to
  // 14.
  double f = remaining;
  if (std::isnan(f) || f >= 1) f = 1;
  if (f > 0) {
    const double h = std::min(std::max(half(f * s.inner.height()), 1.0), s.inner.height());
    s.fill = QRectF(s.inner.left(), s.inner.bottom() - h, s.inner.width(), h);
  }
  return s;
}

// Two points lie between neighbours: one thin and one wide battery take 2 + 6 + 9 = 17. The widths
// must match agentBatteryShape.
double quotaBatteriesWidth(const AgentQuota& quota) {
  if (quota.windows.isEmpty()) return 0;
  double width = 2.0 * static_cast<double>(quota.windows.size() - 1);
  for (const auto& w : quota.windows) width += windowIsThin(w.label) ? 6 : 9;
  return width;
}

QString batteryLevelColor(double remaining) {
  if (remaining <= 0.2) return "red";
  if (remaining <= 0.5) return "orange";
  return "green";
}

// Returns the first level, from most detail to least, whose measured row fits. Level 3 comes back
// unmeasured, so it doesn't promise a fit. Titles lose their spaces here just as in inlineRow;
// change both together.
int inlineFitLevel(const QList<AgentQuotaWindow>& windows, const QDateTime& now, double width, bool english) {
  for (int level = 0; level <= 2; ++level) {
    // 10 points between windows, 4 between the texts of one: two windows with title, share and
    // countdown add 10 + 2 * 8 = 26. The max keeps an empty list at 0 instead of -10.
    double total = 10.0 * static_cast<double>(std::max<qsizetype>(windows.size() - 1, 0));
    for (const auto& w : windows) {
      int texts = 2;
      double sum = measure(quotaWindowTitle(w.label, english).remove(' '), false) + measure(shareText(w), true);
      if (countdownShown(w, now, level)) {
        sum += measure(resetCountdownText(*w.resets, now, level >= 1, english), false);
        ++texts;
      }
      total += sum + 4.0 * (texts - 1);
    }
    if (width >= total) return level;
  }
  return 3;
}

QuotaView::QuotaView(AgentServices& services, std::function<bool()> english, QObject* parent)
    : QObject(parent), services_(services), english_(std::move(english)) {
  connect(&services_, &AgentServices::changed, this, &QuotaView::changed);
}

namespace {

// One battery per window of `quota`, as QuotaBatteries.qml draws them.
QVariantList batteriesOf(const AgentQuota& quota) {
  QVariantList batteries;
  for (const AgentQuotaWindow& w : quota.windows) {
    const double remaining = remainingOf(w);
    const AgentBatteryShape s = agentBatteryShape(remaining, windowIsThin(w.label));
    batteries << QVariantMap{{"width", windowIsThin(w.label) ? 6 : 9},
                             {"body", s.body},
                             {"radius", s.radius},
                             {"stroke", s.stroke},
                             {"inner", s.inner},
                             {"innerRadius", s.innerRadius},
                             {"fill", s.fill ? QVariant(*s.fill) : QVariant()},
                             {"cap", s.cap},
                             {"color", batteryLevelColor(remaining)}};
  }
  return batteries;
}

}  // namespace

// Gives a text only for a "claude" quota without windows while an API key is reported; otherwise
// callers fall back to their usual texts.
std::optional<QString> QuotaView::apiKeyNote(const AgentQuota& quota, bool english) const {
  const std::optional<QString>& source = services_.usage().claudeApiKey;
  if (quota.source != "claude" || !quota.windows.isEmpty() || !source) return std::nullopt;
  return claudeApiKeyText(*source, english);
}

QVariantMap QuotaView::lowQuota() const {
  const std::optional<AgentQuota> quota = services_.quotaMeterItem();
  if (!quota) return {};
  return {{"source", quota->source},
          {"batteries", batteriesOf(*quota)},
          {"summary", quotaSummaryText(*quota, services_.now(), english_())}};
}

QVariantList QuotaView::meters() const {
  QVariantList out;
  const bool english = english_();
  const QDateTime now = services_.now();
  // An unset `metersShown` counts as false and isn't called, as calling an empty std::function
  // throws.
  for (const AgentQuota& quota : services_.visibleMeterQuotas(metersShown && metersShown())) {
    const QVariantList batteries = batteriesOf(quota);
    const std::optional<QString> note = apiKeyNote(quota, english);
    out << QVariantMap{{"source", quota.source},
                       {"batteries", batteries},
                       {"summary", note.value_or(quotaSummaryText(quota, now, english))},
                       {"open", services_.quotaDetail() == quota.source},
                       {"tip", note.value_or(english ? "Click for usage details" : "点一下看用量详情")}};
  }
  return out;
}

QVariantMap QuotaView::inlineRow(double width) const {
  const bool english = english_();
  const auto source = services_.quotaDetail();
  if (!source) return {};
  const QDateTime now = services_.now();
  for (const AgentQuota& quota : services_.detailQuotas()) {
    if (quota.source != *source) continue;
    const int level = inlineFitLevel(quota.windows, now, width, english);
    QVariantList windows;
    for (const AgentQuotaWindow& w : quota.windows) {
      // `t` isn't clamped, as only the thresholds matter: 130 used gives -0.3, still red.
      const double t = 1 - w.used / 100;
      const QString color = t >= 1 ? "green" : (t <= 0.2 ? "red" : (t <= 0.5 ? "orange" : "green"));
      windows << QVariantMap{
          {"title", quotaWindowTitle(w.label, english).remove(' ')},
          {"share", shareText(w)},
          {"color", color},
          {"countdown",
           countdownShown(w, now, level) ? resetCountdownText(*w.resets, now, level >= 1, english) : QString()}};
    }
    if (const std::optional<QString> note = apiKeyNote(quota, english))
      return {{"source", quota.source}, {"windows", windows}, {"empty", *note}, {"tip", *note}};
    const QString age = relativeAgeText(quota.updated, now, english);
    return {
        {"source", quota.source},
        {"windows", windows},
        {"empty", english ? "No usage data yet" : "还没有用量数据"},
        {"tip", quotaSummaryText(quota, now, english) + (english ? " (updated " + age + ")" : "（" + age + "更新）")}};
  }
  return {};
}

}  // namespace zarp::native_island
