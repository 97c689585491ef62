// The focus tab's rules, apart from any view: which state it shows, the
// progress bar's segments, the round-length presets and the typed minutes,
// the round-over title, today's free slot for a task and the tasks offered
// when switching.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/snapshot.h"

namespace zarp::native_island {

inline constexpr int kDurationPresets[] = {5, 15, 25, 45};
inline constexpr int kProgressSegments = 30;
inline constexpr int kCustomMinutesMin = 1, kCustomMinutesMax = 120;
// A free slot must end by 19:00.
inline constexpr int kSlotDayEndMinute = 19 * 60;

enum class FocusState { Switching, Running, RoundOver, NextTask, Idle };

// The first rule that holds: the switch panel, a timer not yet complete, a
// round that has ended (by the timer's mode, through the phase), a readied
// task that still exists, else idle.
FocusState focus_state(bool swap, bool has_timer, std::string_view phase, bool ready, bool selected_exists);

// Segments filled for a progress of 0…1: progress × count, halves away from zero.
int filled_segments(double progress, int count = kProgressSegments);

bool is_duration_preset(int minutes);
// A preset the running round has already lasted cannot be picked.
bool preset_passed(int minutes, double elapsed_ms);
// The minutes field: an optional sign and digits only, clamped to 1…120;
// anything else keeps `current`.
int custom_minutes(std::string_view text, int current);

// The ended round's title: the timer's, the result's own, the matching last
// record's, else none (the caller says "Free focus").
std::optional<std::string> round_over_title(const IslandSnapshot& snapshot);
// Minutes of the ended round (truncated).
int round_over_minutes(const IslandSnapshot& snapshot);

// Today's free slot for the task from `minute_of_day`, as
// "HH:MM–HH:MM · title"; none when it would end after 19:00.
std::optional<std::string> suggested_focus_slot(const IslandTask& task, const std::vector<IslandEvent>& events,
                                                int minute_of_day);

// Up to three open tasks other than the active one, in snapshot order.
std::vector<const IslandTask*> finish_candidates(const IslandSnapshot& snapshot, const IslandTask* active);

}  // namespace zarp::native_island
