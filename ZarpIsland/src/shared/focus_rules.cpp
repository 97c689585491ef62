/*
 * Decides what the focus tab shows and offers, from a snapshot or plain values, with no state kept
 * between calls. The round-over functions both prefer the timer to the last result, so title and
 * length describe the same round while a timer is present. finish_candidates returns pointers into
 * the snapshot it was given, which must outlive them.
 */
#include "shared/focus_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarp::native_island {

FocusState focus_state(bool swap, bool has_timer, std::string_view phase, bool ready, bool selected_exists) {
  if (swap) return FocusState::Switching;
  // With a timer present only "complete" gets past this line; "end" and "breakEnd" lead to
  // RoundOver only without one.
  if (has_timer && phase != "complete") return FocusState::Running;
  if (phase == "end" || phase == "breakEnd" || phase == "complete") return FocusState::RoundOver;
  if (ready && selected_exists) return FocusState::NextTask;
  return FocusState::Idle;
}

int filled_segments(double progress, int count) {
  // Written as a negation so that NaN also gives 0 and does not reach lround.
  if (!(progress > 0)) return 0;
  // 0.25 of 30 segments is 7.5, which fills 8; a progress above 1 stops at `count`.
  return std::clamp(static_cast<int>(std::lround(progress * count)), 0, count);
}

bool is_duration_preset(int minutes) {
  return std::find(std::begin(kDurationPresets), std::end(kDurationPresets), minutes) != std::end(kDurationPresets);
}

bool preset_passed(int minutes, double elapsed_ms) { return elapsed_ms >= minutes * 60000.0; }

int custom_minutes(std::string_view text, int current) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Empty text or a lone sign holds no digits, so the current value stays.
  if (i == text.size()) return current;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return current;
    // Past the largest length, more digits change nothing after clamping.
    value = std::min<long long>(value * 10 + (text[i] - '0'), 1'000'000);
  }
  if (negative) value = -value;
  // The sign is applied before clamping: "-5" and "0" give 1, "500" gives 120.
  return static_cast<int>(std::clamp<long long>(value, kCustomMinutesMin, kCustomMinutesMax));
}

std::optional<std::string> round_over_title(const IslandSnapshot& s) {
  if (s.timer) return s.timer->title;
  if (!s.lastResult) return std::nullopt;
  if (s.lastResult->title && !s.lastResult->title->empty()) return s.lastResult->title;
  // The ids must match because the last record may belong to another round.
  if (s.lastResult->id && s.lastRecord && s.lastRecord->id == s.lastResult->id && !s.lastRecord->title.empty())
    return s.lastRecord->title;
  return std::nullopt;
}

int round_over_minutes(const IslandSnapshot& s) {
  double ms = 0;
  if (s.timer) ms = s.timer->durationMs;
  else if (s.lastResult) ms = s.lastResult->durationMs.value_or(0);
  return static_cast<int>(std::max(ms, 0.0) / 60000);
}

std::optional<std::string> suggested_focus_slot(const IslandTask& task, const std::vector<IslandEvent>& events,
                                                int minute_of_day) {
  // Rounds up to a multiple of five: 541 becomes 545, while 540 stays.
  int start = (minute_of_day + 4) / 5 * 5;
  const int length = static_cast<int>(std::max<std::int64_t>(task.estimate, 5));
  std::vector<const IslandEvent*> byStart;
  for (const auto& e : events) byStart.push_back(&e);
  std::stable_sort(byStart.begin(), byStart.end(),
                   [](const IslandEvent* a, const IslandEvent* b) { return a->startMin < b->startMin; });
  for (const IslandEvent* e : byStart) {
    // Skipping ended events also keeps `start` from moving back when a short event lies inside a
    // longer one.
    if (e->endMin <= start) continue;
    // Later events start no earlier, so a gap this wide is final. With start 545 and length 25, an
    // event from 560 to 600 leaves only 15 minutes and moves the start to 600.
    if (e->startMin - start >= length) break;
    start = static_cast<int>(std::ceil(e->endMin));
  }
  const int end = start + length;
  if (end > kSlotDayEndMinute) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d–%02d:%02d", start / 60, start % 60, end / 60, end % 60);
  return std::string(text) + " · " + task.title;
}

std::vector<const IslandTask*> finish_candidates(const IslandSnapshot& snapshot, const IslandTask* active) {
  std::vector<const IslandTask*> out;
  for (const auto& t : snapshot.tasks) {
    if (t.done || (active && t.id == active->id)) continue;
    out.push_back(&t);
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace zarp::native_island
