#include "zarp/calendar/planner/plan_local.h"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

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

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

Failure failure(std::string_view text) { return fail(std::string(text)); }

double read_decimal(std::string_view digits) {
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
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

std::vector<int64_t> split_minutes(int64_t minutes) {
  if (minutes <= kSplitAbove) return {minutes};
  std::vector<int64_t> pieces;
  for (; minutes > kPieceMinutes; minutes -= kPieceMinutes) pieces.push_back(kPieceMinutes);
  pieces.push_back(minutes);
  return pieces;
}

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
  Planner(const Request& request, const PlannerPatterns& patterns)
      : request_(request), patterns_(patterns), busy_(request.blocks) {}

  PlanResponse run() {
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

    place_daily_exercise();
    if (task_intent_) place_tasks();
    place_segments();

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

  // The first slot of `length` minutes on the date, window by window, that
  // overlaps no busy time; candidates after a clash move to the next half
  // hour at or after the clashing block's end.
  std::optional<Window> find_free_slot(const std::string& day, int64_t length,
                                       const std::vector<Window>& windows) const {
    if (length < 1) return std::nullopt;
    std::vector<Window> busy;
    for (const auto& block : busy_)
      if (planner_timed_block_on(PlannerBlock{block.date, block.all_day, block.start_min, block.end_min}, day))
        busy.push_back({block.start_min, block.end_min});
    busy.push_back(kLunch);
    for (const auto& window : windows) {
      const int64_t limit = std::min(window.end, kDayEnd);
      int64_t s = window.start;
      while (s + length <= limit) {
        const auto clash =
            std::find_if(busy.begin(), busy.end(), [&](const Window& b) { return s < b.end && b.start < s + length; });
        if (clash == busy.end()) return Window{static_cast<int32_t>(s), static_cast<int32_t>(s + length)};
        s = (static_cast<int64_t>(clash->end) + kSlotStep - 1) / kSlotStep * kSlotStep;
      }
    }
    return std::nullopt;
  }

  void place(Block block) {
    busy_.push_back(block);
    response_.blocks.push_back(std::move(block));
  }

  void note(std::string kind, std::string title, double hours) {
    response_.notes.push_back(PlanNote{std::move(kind), std::move(title), hours});
  }

  bool has_project(std::string_view id) const {
    return std::any_of(request_.projects.begin(), request_.projects.end(),
                       [&](const Project& p) { return p.id == id; });
  }

  // Pass 1: "每天 ... 健身" places one exercise block at 18:00 on every date
  // that has none yet, when the time is free; nothing is noted otherwise.
  void place_daily_exercise() {
    const std::string& workout = request_.labels.workout;
    for (const auto& segment : segments_) {
      if (!is_daily_exercise(segment)) continue;
      const auto hours = segment_hours(segment);
      const int64_t length = hours ? minutes_of(*hours) : kDefaultExerciseMinutes;
      for (const auto& day : dates_) {
        const bool already = std::any_of(busy_.begin(), busy_.end(), [&](const Block& b) {
          return b.date == day && (b.title == "健身" || b.title == workout) && b.start_min == kExerciseStart;
        });
        if (already) continue;
        const Window window{kExerciseStart,
                            static_cast<int32_t>(std::min<int64_t>(kExerciseStart + length, INT32_MAX))};
        const auto slot = find_free_slot(day, length, {window});
        if (!slot) continue;
        std::optional<std::string> project;
        if (has_project(kHealthProject)) project = std::string(kHealthProject);
        place(Block{workout, day, slot->start, slot->end, false, "life", project, std::nullopt});
      }
    }
  }

  // Pass 2: the unscheduled tasks (of the project in focus, when one is),
  // first fit over the dates within the daily cap of task minutes.
  void place_tasks() {
    const auto windows = time_of_day_windows(request_.message);
    const bool focused = request_.project_id && !request_.project_id->empty();
    std::map<std::string, int64_t> task_minutes;
    for (const auto& task : request_.tasks) {
      if (task.status != "unscheduled" || !(task.hours > 0)) continue;
      if (focused && task.project_id != request_.project_id) continue;
      const int64_t length = minutes_of(task.hours);
      if (static_cast<double>(length) > cap_minutes_) {
        note("overLimit", task.title, cap_minutes_ / 60);
        continue;
      }
      bool placed = false;
      for (const auto& day : dates_) {
        if (static_cast<double>(task_minutes[day] + length) > cap_minutes_) continue;
        const auto slot = find_free_slot(day, length, windows);
        if (!slot) continue;
        place(Block{task.title, day, slot->start, slot->end, false, "focus", task.project_id, task.id});
        task_minutes[day] += length;
        placed = true;
        break;
      }
      if (!placed) note("noRoom", task.title, task.hours);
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

  // "准备周五的分享": never on a Friday, Thursday first.
  std::vector<std::string> candidate_dates(std::string_view segment) const {
    std::vector<std::string> dates = dates_;
    if (!contains(segment, "周五") || !(contains(segment, "准备") || contains(segment, "分享"))) return dates;
    std::erase_if(dates, [](const std::string& d) { return date::weekday{date::sys_days{ymd_of(d)}} == date::Friday; });
    auto thursday = std::find_if(dates.begin(), dates.end(), [](const std::string& d) {
      return date::weekday{date::sys_days{ymd_of(d)}} == date::Thursday;
    });
    if (thursday != dates.end()) std::rotate(dates.begin(), thursday, thursday + 1);
    return dates;
  }

  std::optional<std::string> project_for(std::string_view title) const {
    for (const auto& project : request_.projects)
      if (contains(title, project.name)) return project.id;
    return request_.project_id;
  }

  // Pass 3: every segment with hours of its own that the earlier passes did
  // not take, cut into pieces above three hours.
  void place_segments() {
    for (const auto& segment : segments_) {
      if (is_daily_exercise(segment)) continue;
      const auto hours = segment_hours(segment);
      if (!hours || !(*hours > 0)) continue;
      if (task_intent_ && patterns_.task_segment.found_in(segment)) continue;
      const auto pieces = split_minutes(minutes_of(*hours));
      const std::string title = segment_title(segment);
      const std::string category = segment_category(segment);
      const auto dates = candidate_dates(segment);
      const auto windows = time_of_day_windows(segment);
      for (size_t i = 0; i < pieces.size(); ++i) {
        bool placed = false;
        for (const auto& day : dates) {
          const auto slot = find_free_slot(day, pieces[i], windows);
          if (!slot) continue;
          place(Block{piece_title(title, i + 1, pieces.size()), day, slot->start, slot->end, false, category,
                      project_for(title), std::nullopt});
          placed = true;
          break;
        }
        if (!placed) note("segmentUnplaced", title, 0);
      }
    }
  }

  std::string piece_title(const std::string& title, size_t index, size_t count) const {
    if (count == 1) return title;
    if (index == count) return replace_all(request_.labels.wrap_up, "{title}", title);
    return replace_all(replace_all(request_.labels.part, "{index}", std::to_string(index)), "{title}", title);
  }

  const Request& request_;
  const PlannerPatterns& patterns_;
  std::vector<Block> busy_;  // the request's blocks, then every placed block
  std::vector<std::string> dates_;
  std::vector<std::string> segments_;
  bool task_intent_ = false;
  double cap_minutes_ = kDefaultCapMinutes;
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
