#include "zarp/calendar/planner/plan_local.h"

#include <date/date.h>

#include <string.h>  // memmem

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "planner_patterns.h"
#include "zarp/calendar/ical/text_util.h"
#include "zarp/calendar/planner/planner_dates.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar::planner {
namespace {

struct Window {
  int32_t start;
  int32_t end;
};

constexpr Window kMorning{540, 720};
constexpr Window kAfternoon{840, 1080};
constexpr Window kLunch{720, 780};  // always busy
constexpr int32_t kExerciseStart = 1080;
constexpr int32_t kDayEnd = 1440;
constexpr int32_t kSlotStep = 30;
constexpr int32_t kDefaultExerciseMinutes = 60;
constexpr int64_t kSplitAbove = 180;  // longer segments are cut into pieces
constexpr int64_t kPieceMinutes = 90;
constexpr double kDailyCapMinutes = 180;
constexpr double kDefaultCapMinutes = 480;
constexpr std::string_view kHealthProject = "p-health";

// What one answer may hold, counted as the length of its JSON text without
// escapes: every block and note costs its texts plus its keys and numbers.
constexpr size_t kBlockJsonBytes = 96;
constexpr size_t kNoteJsonBytes = 56;

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The same test in time linear in both texts, for texts of any length (a
// project name against a segment's title).
bool occurs_in(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

// A number the duration or cap pattern matched: digits, maybe a fraction.
// One too large for a double reads as infinity, so that the duration check
// refuses it; one too small reads as zero.
double read_decimal(std::string_view digits) {
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    const std::string_view whole = digits.substr(0, digits.find('.'));
    return whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return value;
}

// The decimal of the first group of a pattern's first match, if it matches.
std::optional<double> first_number(const Regex& pattern, std::string_view text) {
  auto match = pattern.find(text);
  if (!match || match->groups.empty() || !match->groups[0]) return std::nullopt;
  return read_decimal(match->groups[0]->of(text));
}

// Hours x 60 rounded to a whole minute, halves away from zero.
int64_t minutes_of(double hours) { return static_cast<int64_t>(std::round(hours * 60)); }

date::year_month_day ymd_of(std::string_view civil) {
  const auto number = [&](size_t pos, size_t len) {
    int n = 0;
    std::from_chars(civil.data() + pos, civil.data() + pos + len, n);
    return n;
  };
  return date::year{number(0, 4)} / date::month{static_cast<unsigned>(number(5, 2))} /
         date::day{static_cast<unsigned>(number(8, 2))};
}

// Working days of this week from today, or of next week: Monday to Friday,
// outside the closure window. Empty on a weekend without "下周".
std::vector<std::string> planning_dates(std::string_view today, bool next_week) {
  const date::sys_days day{ymd_of(today)};
  const date::sys_days monday = day - (date::weekday{day} - date::Monday);
  if (next_week) return planner_work_days(monday + date::days{7}, monday + date::days{11}, 0, 6);
  return planner_work_days(date::year_month_day{day}, monday + date::days{4}, 0, 6);
}

std::vector<Window> time_of_day_windows(std::string_view text) {
  const bool later = contains(text, "下午") || contains(text, "晚上");
  const bool earlier = contains(text, "上午") || contains(text, "早上");
  if (later && !earlier) return {kAfternoon, kMorning};
  return {kMorning, kAfternoon};
}

// A segment of `minutes` is one piece up to three hours; above, pieces of 90
// minutes cut from the start and the rest last (200 gives 90, 90, 20).
int64_t piece_count(int64_t minutes) {
  return minutes <= kSplitAbove ? 1 : (minutes + kPieceMinutes - 1) / kPieceMinutes;
}
int64_t piece_minutes(int64_t minutes, int64_t index, int64_t count) {
  if (count == 1) return minutes;
  return index < count ? kPieceMinutes : minutes - kPieceMinutes * (count - 1);
}

// A title label and how often it names the title and the piece number, so
// that the size of a filled-in label is known before it is made.
struct LabelShape {
  size_t bytes = 0;
  size_t titles = 0;
  size_t indexes = 0;

  static size_t count(std::string_view label, std::string_view key) {
    size_t n = 0;
    for (size_t at = label.find(key); at != std::string_view::npos; at = label.find(key, at + key.size())) ++n;
    return n;
  }
  static LabelShape of(std::string_view label, bool numbered) {
    return {label.size(), count(label, "{title}"), numbered ? count(label, "{index}") : 0};
  }
  size_t filled(size_t title_bytes, size_t index_digits) const {
    constexpr size_t kKeyBytes = 7;  // "{title}" and "{index}"
    return bytes - kKeyBytes * (titles + indexes) + titles * title_bytes + indexes * index_digits;
  }
};

// The busy minutes of one planning date (lunch always among them) as a
// running count, so that whether a span holds a busy minute is one
// subtraction.
class DayBusy {
 public:
  DayBusy() { mark(kLunch.start, kLunch.end); }

  // Request blocks are checked to lie within the day; placed ones always do.
  void mark(int64_t start, int64_t end) {
    start = std::clamp<int64_t>(start, 0, kDayEnd);
    end = std::clamp<int64_t>(end, start, kDayEnd);
    ++depth_[static_cast<size_t>(start)];
    --depth_[static_cast<size_t>(end)];
    stale_ = true;
  }
  bool is_free(int64_t start, int64_t end) const {
    if (stale_) recount();
    return taken_[static_cast<size_t>(end)] == taken_[static_cast<size_t>(start)];
  }

 private:
  void recount() const {
    int32_t depth = 0;
    for (size_t minute = 0; minute < static_cast<size_t>(kDayEnd); ++minute) {
      depth += depth_[minute];
      taken_[minute + 1] = taken_[minute] + (depth > 0 ? 1 : 0);
    }
    stale_ = false;
  }

  std::array<int32_t, kDayEnd + 1> depth_{};          // +1 where a busy span starts, -1 where it ends
  mutable std::array<int32_t, kDayEnd + 1> taken_{};  // busy minutes before each minute
  mutable bool stale_ = true;
};

std::vector<std::string> segments_of(std::string_view message, const Regex& separator) {
  std::vector<std::string> out;
  size_t start = 0;
  const auto take = [&](size_t end) {
    std::string_view piece = trim_unicode_white_space(message.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
  };
  for (const auto& match : separator.find_all(message)) {
    take(match.whole.begin);
    start = match.whole.end;
  }
  take(message.size());
  return out;
}

class Planner {
 public:
  Planner(const Request& request, const PlannerPatterns& patterns) : request_(request), patterns_(patterns) {}

  Result<PlanResponse> run() {
    const std::string& message = request_.message;
    response_.next_week = contains(message, "下周");
    for (const auto& project : request_.projects)
      if (request_.project_id && project.id == *request_.project_id) {
        response_.project_name = project.name;
        break;
      }
    dates_ = planning_dates(request_.today, response_.next_week);
    if (dates_.empty()) {
      response_.outcome = "noWorkdays";
      return std::move(response_);
    }
    segments_ = segments_of(message, patterns_.separator);
    task_intent_ = patterns_.task_intent.found_in(message);
    if (auto cap = first_number(patterns_.cap, message)) cap_minutes_ = *cap * 60;
    else cap_minutes_ = contains(message, "每天") ? kDailyCapMinutes : kDefaultCapMinutes;
    // Every piece of pass 3 is a slot search and a block or a note: a message
    // that asks for more of them than the request limits allow is refused
    // before any is made.
    int64_t pieces = 0;
    for (const auto& segment : segments_)
      if (auto minutes = segment_minutes(segment)) pieces += piece_count(*minutes);
    if (pieces > static_cast<int64_t>(kMaxPlanPieces)) return failure(errors::kUnsupportedRequest);
    mark_busy_time();

    place_daily_exercise();
    if (task_intent_ && !too_large_) place_tasks();
    if (!too_large_) place_segments();
    if (too_large_) return failure(errors::kAnswerTooLarge);

    response_.outcome = response_.blocks.empty() ? "noSlot" : "planned";
    int64_t total_minutes = 0;
    for (const auto& block : response_.blocks) total_minutes += block.end_min - block.start_min;
    response_.total_hours = std::round(static_cast<double>(total_minutes) / 6.0) / 10.0;
    return std::move(response_);
  }

 private:
  bool is_daily_exercise(std::string_view segment) const {
    return patterns_.daily.found_in(segment) && patterns_.exercise.found_in(segment);
  }

  std::optional<double> segment_hours(std::string_view text) const { return first_number(patterns_.duration, text); }

  // The minutes of a segment that pass 3 plans, none for one it passes over.
  std::optional<int64_t> segment_minutes(std::string_view segment) const {
    if (is_daily_exercise(segment)) return std::nullopt;
    const auto hours = segment_hours(segment);
    if (!hours || !(*hours > 0)) return std::nullopt;
    if (task_intent_ && patterns_.task_segment.found_in(segment)) return std::nullopt;
    return minutes_of(*hours);
  }

  // The request's timed blocks as busy minutes of each planning date, and the
  // dates that already hold an exercise block at 18:00.
  void mark_busy_time() {
    busy_.assign(dates_.size(), DayBusy{});
    exercised_.assign(dates_.size(), false);
    for (const auto& block : request_.blocks)
      for (size_t day = 0; day < dates_.size(); ++day) {
        if (planner_timed_block_on(PlannerBlock{block.date, block.all_day, block.start_min, block.end_min},
                                   dates_[day]))
          busy_[day].mark(block.start_min, block.end_min);
        if (block.date == dates_[day] && is_exercise_block(block)) exercised_[day] = true;
      }
  }

  bool is_exercise_block(const Block& block) const {
    return (block.title == "健身" || block.title == request_.labels.workout) && block.start_min == kExerciseStart;
  }

  // The first slot of `length` minutes on the date, window by window, that
  // holds no busy minute. Candidates are the window's start and then every
  // half hour: moving past a clash to the first half hour at or after the
  // clashing block's end skips only half hours that clash with it too.
  std::optional<Window> find_free_slot(size_t day, int64_t length, const std::vector<Window>& windows) const {
    if (length < 1) return std::nullopt;
    for (const auto& window : windows) {
      const int64_t limit = std::min(window.end, kDayEnd);
      for (int64_t s = window.start; s + length <= limit; s = (s / kSlotStep + 1) * kSlotStep)
        if (busy_[day].is_free(s, s + length)) return Window{static_cast<int32_t>(s), static_cast<int32_t>(s + length)};
    }
    return std::nullopt;
  }

  // Counts `bytes` against the answer's limit; false (and the plan ends)
  // once they would exceed it.
  bool spend(size_t bytes) {
    if (too_large_ || bytes > kMaxAnswerBytes - spent_) {
      too_large_ = true;
      return false;
    }
    spent_ += bytes;
    return true;
  }

  // Places a block on the date; its title, of `title_bytes`, is made only
  // once the answer has room for it.
  template <typename MakeTitle>
  bool place(size_t day, Block block, size_t title_bytes, MakeTitle&& make_title) {
    const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    const size_t bytes = kBlockJsonBytes + block.date.size() + size(block.category) + size(block.project_id) +
                         size(block.task_id) + title_bytes;
    if (!spend(bytes)) return false;
    block.title = make_title();
    busy_[day].mark(block.start_min, block.end_min);
    response_.blocks.push_back(std::move(block));
    return true;
  }

  bool note(std::string_view kind, const std::string& title, double hours) {
    if (!spend(kNoteJsonBytes + title.size())) return false;
    response_.notes.push_back(PlanNote{std::string(kind), title, hours});
    return true;
  }

  bool has_project(std::string_view id) const {
    return std::any_of(request_.projects.begin(), request_.projects.end(),
                       [&](const Project& p) { return p.id == id; });
  }

  // Pass 1: "每天 ... 健身" places one exercise block at 18:00 on every date
  // that has none yet, when the time is free; nothing is noted otherwise.
  void place_daily_exercise() {
    const std::string& workout = request_.labels.workout;
    std::optional<std::string> project;
    if (has_project(kHealthProject)) project = std::string(kHealthProject);
    for (const auto& segment : segments_) {
      if (!is_daily_exercise(segment)) continue;
      const auto hours = segment_hours(segment);
      const int64_t length = hours ? minutes_of(*hours) : kDefaultExerciseMinutes;
      for (size_t day = 0; day < dates_.size(); ++day) {
        if (exercised_[day]) continue;
        const Window window{kExerciseStart,
                            static_cast<int32_t>(std::min<int64_t>(kExerciseStart + length, INT32_MAX))};
        const auto slot = find_free_slot(day, length, {window});
        if (!slot) continue;
        if (!place(day, Block{{}, dates_[day], slot->start, slot->end, false, "life", project, std::nullopt},
                   workout.size(), [&] { return workout; }))
          return;
        exercised_[day] = true;
      }
    }
  }

  // Pass 2: the unscheduled tasks (of the project in focus, when one is),
  // first fit over the dates within the daily cap of task minutes.
  void place_tasks() {
    const auto windows = time_of_day_windows(request_.message);
    const bool focused = request_.project_id && !request_.project_id->empty();
    std::vector<int64_t> task_minutes(dates_.size(), 0);
    for (const auto& task : request_.tasks) {
      if (task.status != "unscheduled" || !(task.hours > 0)) continue;
      if (focused && task.project_id != request_.project_id) continue;
      const int64_t length = minutes_of(task.hours);
      if (static_cast<double>(length) > cap_minutes_) {
        if (!note("overLimit", task.title, cap_minutes_ / 60)) return;
        continue;
      }
      bool placed = false;
      for (size_t day = 0; day < dates_.size(); ++day) {
        if (static_cast<double>(task_minutes[day] + length) > cap_minutes_) continue;
        const auto slot = find_free_slot(day, length, windows);
        if (!slot) continue;
        if (!place(day, Block{{}, dates_[day], slot->start, slot->end, false, "focus", task.project_id, task.id},
                   task.title.size(), [&] { return task.title; }))
          return;
        task_minutes[day] += length;
        placed = true;
        break;
      }
      if (!placed && !note("noRoom", task.title, task.hours)) return;
    }
  }

  std::string segment_title(std::string_view segment) const {
    if (auto match = patterns_.quoted_title.find(segment); match && match->groups[0])
      return std::string(match->groups[0]->of(segment));
    if (contains(segment, "分享") && contains(segment, "准备")) return request_.labels.share;
    if (contains(segment, "健身")) return request_.labels.workout;
    std::string rest = patterns_.filler.replace_all(segment, "");
    rest = patterns_.punctuation.replace_all(rest, " ");
    rest = patterns_.white_space.replace_all(rest, " ");
    const std::string_view title = trim_unicode_white_space(rest);
    return title.empty() ? request_.labels.timebox : std::string(title);
  }

  std::string segment_category(std::string_view segment) const {
    if (patterns_.meeting.found_in(segment)) return "meeting";
    if (patterns_.life.found_in(segment)) return "life";
    if (patterns_.admin.found_in(segment)) return "admin";
    return "focus";
  }

  // The planning dates a segment may use, by index. "准备周五的分享": never on
  // a Friday, Thursday first.
  std::vector<size_t> candidate_dates(std::string_view segment) const {
    std::vector<size_t> days(dates_.size());
    for (size_t day = 0; day < days.size(); ++day) days[day] = day;
    if (!contains(segment, "周五") || !(contains(segment, "准备") || contains(segment, "分享"))) return days;
    const auto weekday = [&](size_t day) { return date::weekday{date::sys_days{ymd_of(dates_[day])}}; };
    std::erase_if(days, [&](size_t day) { return weekday(day) == date::Friday; });
    auto thursday = std::find_if(days.begin(), days.end(), [&](size_t day) { return weekday(day) == date::Thursday; });
    if (thursday != days.end()) std::rotate(days.begin(), thursday, thursday + 1);
    return days;
  }

  std::optional<std::string> project_for(std::string_view title) const {
    for (const auto& project : request_.projects)
      if (occurs_in(title, project.name)) return project.id;
    return request_.project_id;
  }

  // Pass 3: every segment with hours of its own that the earlier passes did
  // not take, cut into pieces above three hours.
  void place_segments() {
    const LabelShape part = LabelShape::of(request_.labels.part, true);
    const LabelShape wrap_up = LabelShape::of(request_.labels.wrap_up, false);
    for (const auto& segment : segments_) {
      const auto minutes = segment_minutes(segment);
      if (!minutes) continue;
      const int64_t count = piece_count(*minutes);
      const std::string title = segment_title(segment);
      const std::string category = segment_category(segment);
      const std::optional<std::string> project = project_for(title);
      const auto days = candidate_dates(segment);
      const auto windows = time_of_day_windows(segment);
      for (int64_t i = 1; i <= count; ++i) {
        const int64_t length = piece_minutes(*minutes, i, count);
        std::optional<Window> slot;
        size_t day = 0;
        for (size_t candidate : days)
          if ((slot = find_free_slot(candidate, length, windows))) {
            day = candidate;
            break;
          }
        if (!slot) {
          if (!note("segmentUnplaced", title, 0)) return;
          continue;
        }
        const size_t title_bytes = count == 1   ? title.size()
                                   : i == count ? wrap_up.filled(title.size(), 0)
                                                : part.filled(title.size(), std::to_string(i).size());
        if (!place(day, Block{{}, dates_[day], slot->start, slot->end, false, category, project, std::nullopt},
                   title_bytes, [&] { return piece_title(title, i, count); }))
          return;
      }
    }
  }

  std::string piece_title(const std::string& title, int64_t index, int64_t count) const {
    if (count == 1) return title;
    if (index == count) return replace_all(request_.labels.wrap_up, "{title}", title);
    return replace_all(replace_all(request_.labels.part, "{index}", std::to_string(index)), "{title}", title);
  }

  const Request& request_;
  const PlannerPatterns& patterns_;
  std::vector<std::string> dates_;
  std::vector<DayBusy> busy_;    // per planning date: the request's blocks, then every placed block
  std::vector<bool> exercised_;  // per planning date: an exercise block stands at 18:00
  std::vector<std::string> segments_;
  bool task_intent_ = false;
  double cap_minutes_ = kDefaultCapMinutes;
  size_t spent_ = 0;  // of kMaxAnswerBytes
  bool too_large_ = false;
  PlanResponse response_;
};

size_t text_volume(const Request& request) {
  size_t bytes = 0;
  for (const auto& block : request.blocks) bytes += block.title.size();
  for (const auto& task : request.tasks)
    bytes += task.id.size() + task.title.size() + task.status.size() + (task.project_id ? task.project_id->size() : 0);
  for (const auto& project : request.projects) bytes += project.id.size() + project.name.size();
  const auto& l = request.labels;
  return bytes + l.workout.size() + l.share.size() + l.timebox.size() + l.part.size() + l.wrap_up.size();
}

Status check_request(const Request& request, const PlannerPatterns& patterns) {
  if (request.schema_version != kSchemaVersion || request.message.size() > kMaxMessageBytes ||
      request.blocks.size() > kMaxBlocks || request.tasks.size() > kMaxTasks || request.projects.size() > kMaxProjects)
    return failure(errors::kUnsupportedRequest);
  ZARP_TRY_STATUS(parse_civil_date(request.today));
  if (request.today.starts_with("9999")) return failure(errors::kRangeExceeded);
  if (text_volume(request) > kMaxTextBytes) return failure(errors::kTextTooLarge);
  for (const auto& block : request.blocks) {
    ZARP_TRY_STATUS(parse_civil_date(block.date));
    if (block.start_min < 0 || block.end_min > kDayEnd || block.end_min <= block.start_min)
      return failure(errors::kInvalidBusyInterval);
  }
  for (const auto& task : request.tasks)
    if (!std::isfinite(task.hours) || task.hours < 0 || task.hours > kMaxTaskHours)
      return failure(errors::kInvalidTaskDuration);
  for (const auto& match : patterns.duration.find_all(request.message))
    if (read_decimal(match.groups[0]->of(request.message)) > kMaxTaskHours)
      return failure(errors::kInvalidTaskDuration);
  return ok();
}

}  // namespace

Result<PlanResponse> plan_local(const Request& request) {
  const PlannerPatterns& patterns = planner_patterns();
  ZARP_TRY_STATUS(check_request(request, patterns));
  return Planner(request, patterns).run();
}

}  // namespace zarp::calendar::planner
