// Expanding 1,000 recurring series over one year: our facility (our RRULE
// engine stepping wall-clock times, zones and DST rules through date/tz,
// RDATE/EXDATE, bounds and the cap) against libical's iterator used directly
// with its own zone conversion, on the same series. Before timing, both sides
// must list the same instants for every series.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C" {
#include <libical/ical.h>
}

#include "zarp/calendar/recurrence/occurrences.h"

namespace {

using zarp::calendar::tz::UtcSeconds;

// Times two expansions of the same 1,000 generated series over the year 2025. make_series is
// deterministic, so facility_texts and prepare_libical, which each call it, give lists that match
// index by index. same_instants depends on that pairing when it compares the two sides, and both
// benchmarks call it before their loops and skip themselves if it fails. Anything that changes the
// series must therefore reach both sides through make_series.
struct Series {
  std::string zone;
  std::string dtstart;  // wall time, YYYYMMDDTHHMMSS
  std::string rrule;    // value after "RRULE:"
};

// The tables are walked with i % 4 and i % 6, so 12 of the 24 zone and rule pairs occur: even rule
// indexes such as FREQ=DAILY meet Berlin and New York, odd ones meet Shanghai and UTC.
std::vector<Series> make_series() {
  const char* zones[] = {"Europe/Berlin", "Asia/Shanghai", "America/New_York", "UTC"};
  const char* rules[] = {"FREQ=DAILY",
                         "FREQ=WEEKLY;BYDAY=MO,WE,FR",
                         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
                         "FREQ=MONTHLY;BYMONTHDAY=15",
                         "FREQ=DAILY;INTERVAL=3;COUNT=400",
                         "FREQ=YEARLY"};
  std::vector<Series> out;
  for (int i = 0; i < 1000; ++i) {
    char start[32];
    // Days stay within 1 to 28, so the date exists in every month. For i = 13 this gives month 2,
    // day 14, hour 8, minute 5: 20240214T080500.
    std::snprintf(start, sizeof start, "2024%02d%02dT%02d%02d00", 1 + i % 12, 1 + i % 28, 7 + i % 12, (i * 5) % 60);
    out.push_back({zones[i % 4], start, rules[i % 6]});
  }
  return out;
}

const UtcSeconds kAfter = UtcSeconds{std::chrono::seconds{1735689600}};   // 2025-01-01T00:00:00Z
const UtcSeconds kBefore = UtcSeconds{std::chrono::seconds{1767225600}};  // 2026-01-01T00:00:00Z

std::vector<std::string> facility_texts() {
  std::vector<std::string> texts;
  for (const Series& s : make_series()) {
    // UTC is written with a Z suffix, other zones as a parameter: series 1 starts with
    // DTSTART;TZID=Asia/Shanghai:20240202T080500.
    std::string dtstart = s.zone == "UTC" ? "DTSTART:" + s.dtstart + "Z" : "DTSTART;TZID=" + s.zone + ":" + s.dtstart;
    texts.push_back(dtstart + "\nRRULE:" + s.rrule);
  }
  return texts;
}

// The zone pointer refers to libical's own zone data, so a Prepared can be copied freely and must
// not free it.
struct Prepared {
  icalrecurrencetype rule;
  icaltimetype start;
  icaltimezone* zone;
};

std::vector<Prepared> prepare_libical() {
  // Keeps libical from aborting the process on an error.
  icalerror_set_errors_are_fatal(0);
  std::vector<Prepared> prepared;
  for (const Series& s : make_series()) {
    Prepared p;
    p.zone = s.zone == "UTC" ? icaltimezone_get_utc_timezone() : icaltimezone_get_builtin_timezone(s.zone.c_str());
    p.rule = icalrecurrencetype_from_string(s.rrule.c_str());
    p.start = icaltime_from_string(s.dtstart.c_str());
    // The parsed text carries no zone. This attaches one and leaves the clock reading as it is,
    // whereas a conversion would shift it.
    p.start = icaltime_set_timezone(&p.start, p.zone);
    prepared.push_back(p);
  }
  return prepared;
}

// One series through libical: each instant in the window goes to `take`.
template <typename Take>
void libical_series(const Prepared& p, Take&& take) {
  static const icaltimetype window_start = icaltime_from_timet_with_zone(
      static_cast<time_t>(kAfter.time_since_epoch().count()), 0, icaltimezone_get_utc_timezone());
  icalrecur_iterator* it = icalrecur_iterator_new(p.rule, p.start);
  // A rule with COUNT must be walked from DTSTART, because the occurrences before the window use
  // up part of the count. Other rules can jump straight to the window, given in the series' own
  // zone.
  if (p.rule.count == 0) icalrecur_iterator_set_start(it, icaltime_convert_to_zone(window_start, p.zone));
  for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
    time_t utc = icaltime_as_timet_with_zone(t, p.zone);
    // Instants arrive in ascending order, so the first one at or past the end finishes the series;
    // the break still reaches the free below.
    if (utc >= static_cast<time_t>(kBefore.time_since_epoch().count())) break;
    // Needed above all for counted series, whose walk begins in 2024.
    if (utc >= static_cast<time_t>(kAfter.time_since_epoch().count())) take(utc);
  }
  icalrecur_iterator_free(it);
}

// Both sides list the same instants for every series (checked once, untimed).
bool same_instants() {
  // The static stores the verdict, failure included, so the second benchmark reuses it without
  // expanding anything again.
  static const bool same = [] {
    const std::vector<std::string> texts = facility_texts();
    const std::vector<Prepared> prepared = prepare_libical();
    for (size_t i = 0; i < texts.size(); ++i) {
      auto list = zarp::calendar::list_occurrences(texts[i], kAfter, kBefore, 10000);
      // A daily rule gives at most 365 instants in this window, far below the limit of 10000, so a
      // stopped list counts as a mismatch.
      if (!list || list->stopped) return false;
      std::vector<time_t> ours, theirs;
      for (UtcSeconds t : list->instants)
        if (t < kBefore) ours.push_back(static_cast<time_t>(t.time_since_epoch().count()));
      libical_series(prepared[i], [&](time_t t) { theirs.push_back(t); });
      if (ours != theirs) return false;
    }
    return true;
  }();
  return same;
}

void BM_ExpandSeriesOurFacility(benchmark::State& state) {
  if (!same_instants()) return state.SkipWithError("the two sides list different instants");
  // Only building the texts is left out of the timing; whatever list_occurrences does to read them
  // is measured on every pass.
  const std::vector<std::string> texts = facility_texts();
  size_t occurrences = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports one expansion of all series and does not grow
    // with the iterations.
    occurrences = 0;
    for (const std::string& text : texts) {
      auto list = zarp::calendar::list_occurrences(text, kAfter, kBefore, 10000);
      // Dereferenced without a test because same_instants has already obtained a list for each of
      // these texts with the same bounds and limit.
      occurrences += list->instants.size();
    }
    benchmark::DoNotOptimize(occurrences);
  }
  state.counters["occurrences"] = static_cast<double>(occurrences);
}
BENCHMARK(BM_ExpandSeriesOurFacility)->Unit(benchmark::kMillisecond);

void BM_ExpandSeriesLibicalDirect(benchmark::State& state) {
  if (!same_instants()) return state.SkipWithError("the two sides list different instants");
  // Rules, start times and zones are parsed once here, so the loop measures iteration and zone
  // conversion alone.
  const std::vector<Prepared> prepared = prepare_libical();
  size_t occurrences = 0;
  for (auto _ : state) {
    occurrences = 0;
    for (const Prepared& p : prepared) libical_series(p, [&](time_t) { ++occurrences; });
    // Makes the total count as used, so the compiler cannot drop the work that produces it.
    benchmark::DoNotOptimize(occurrences);
  }
  state.counters["occurrences"] = static_cast<double>(occurrences);
}
BENCHMARK(BM_ExpandSeriesLibicalDirect)->Unit(benchmark::kMillisecond);

}  // namespace
