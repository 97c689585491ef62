#include "shared/header_fit.h"

#include <algorithm>
#include <cmath>

namespace zarp::native_island {

namespace {

double glyphs_width(const std::vector<int>& tabs) {
  double sum = 0;
  for (int t : tabs) sum += tab_glyph_width(t);
  return sum;
}

}  // namespace

HeaderFit expanded_header_fit(const HeaderFitInput& in) {
  HeaderFit fit;
  const double n = std::max(in.notch, 0.0);
  fit.side = std::max((in.panelWidth - n) / 2, 0.0);
  fit.narrow = fit.side < 220;
  fit.base = fit.narrow ? 14 : 20;
  const auto order = split_tab_order(in.headerTabs, in.layout.left, in.layout.right);
  // The leading group: the AI tab, then the compact left list's tabs.
  for (int t : order) {
    const bool leading = t == 4 || std::find(in.layout.left.begin(), in.layout.left.end(), t) != in.layout.left.end();
    (leading ? fit.left : fit.right).push_back(t);
  }
  fit.buttons = 2 + (in.coffeeVisible ? 0 : 1) + (in.tab == 3 ? 1 : 0);
  const double c = in.compactWidth;
  const auto lead_for = [&](double l) {
    if (fit.right.empty()) return 0.0;
    const double count = static_cast<double>(fit.right.size());
    return std::max(c / 2 - 12.5 - (glyphs_width(fit.right) + l * (count - 1)) - n / 2 - l / 2, 0.0);
  };
  double l = 20;
  for (int i = 1;; ++i) {
    double rightWidth = 0;
    if (!fit.right.empty())
      rightWidth = lead_for(l) + glyphs_width(fit.right) + l * static_cast<double>(fit.right.size());
    if (fit.side >= fit.base + ((l + 14) * fit.buttons + rightWidth) - l / 2 + 12) break;
    l = 20 - 0.5 * i;
    if (l <= 12) {
      l = 12;
      break;
    }
  }
  fit.spacing = l;
  fit.rightLead = lead_for(l);
  // Still too wide at the smallest spacing: the right group moves left, so
  // that the buttons keep their room and no tab sits under a button (on the
  // cat tab the sound button sat on the git tab). It may take the notch gap
  // (no camera sits there on this desktop) but not pass it, where the quota
  // meters end; without a gap it stops at the leading tabs.
  if (!fit.right.empty()) {
    const double count = static_cast<double>(fit.right.size());
    const double rightEnd = n + fit.side + fit.rightLead + glyphs_width(fit.right) + l * count;
    const double buttonsStart = 2 * fit.side + n - (fit.base - l / 2 + 12) - (l + 14) * fit.buttons;
    if (rightEnd > buttonsStart) {
      const double leftEnd = (fit.narrow ? 8 : 12) + 12 + glyphs_width(fit.left) +
                             (fit.narrow ? 8 : 4) * static_cast<double>(std::max<std::size_t>(fit.left.size(), 1) - 1) +
                             10;
      const double lowest = n > 0 ? -n : leftEnd - fit.side;
      fit.rightLead = std::max(fit.rightLead - (rightEnd - buttonsStart), std::min(lowest, fit.rightLead));
    }
  }
  return fit;
}

TabSlots right_tab_slots(const HeaderFitInput& in, const std::optional<IslandCompactTabs>& compact,
                         double compactHeight) {
  TabSlots places;
  if (!compact || compact->right.empty()) return places;
  std::map<int, double> compactX;
  double d = in.compactWidth / 2 - 12.5;
  for (auto it = compact->right.rbegin(); it != compact->right.rend(); ++it) {
    const double glyph = tab_glyph_width(*it);
    compactX[*it] = d - glyph / 2;
    d -= glyph + 20;
  }
  const HeaderFit fit = expanded_header_fit(in);
  double m = std::max(in.notch, 0.0) / 2 + fit.rightLead;
  for (int t : fit.right) {
    const double glyph = tab_glyph_width(t);
    if (auto found = compactX.find(t); found != compactX.end())
      places[t] = {QPointF(found->second, compactHeight / 2), QPointF(fit.spacing / 2 + m + glyph / 2, 16)};
    m += fit.spacing + glyph;
  }
  return places;
}

QString tab_hint_text(const QString& hint, bool english) {
  return english ? QString::fromUtf8("⌃Tab to cycle · ") + hint + QStringLiteral(" to jump here")
                 : QString::fromUtf8("⌃Tab 轮换 · ") + hint + QString::fromUtf8(" 直达");
}

QString hourglass_symbol(std::optional<double> fraction) {
  if (!fraction) return QStringLiteral("hourglass");
  return *fraction >= 0.5 ? QStringLiteral("hourglass.tophalf.filled") : QStringLiteral("hourglass.bottomhalf.filled");
}

long long compact_minutes_left(double remainingMs) {
  return std::max(0LL, static_cast<long long>(std::ceil(remainingMs / 60000)));
}

}  // namespace zarp::native_island
