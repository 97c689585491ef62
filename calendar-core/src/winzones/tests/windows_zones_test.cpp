/*
 * Checks the two ways from a zone name to an IANA name: the full conversion, which asks the zone
 * database before the table, and the plain table lookup. The generated table text is included here
 * as well, so the served answers can be compared with their source pair by pair. A last test calls
 * the conversion from several threads at once.
 */
#include "zarp/calendar/winzones/windows_zones.h"

#include "zarp/base/json.h"
#include "zarp/calendar/tz/zones.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zarp::calendar {
namespace {

#include "windows_zones_data.inc"

TEST(WindowsZones, ToIana) {
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // Etc names count their sign the other way round, so UTC+12 maps to Etc/GMT-12. Names that
  // differ in case or carry a space match neither source and yield nothing.
  const std::vector<Case> cases = {
      {"Asia/Shanghai", "Asia/Shanghai"},
      {"China Standard Time", "Asia/Shanghai"},
      {"UTC", "UTC"},  // an IANA link name, kept as given
      {"India Standard Time", "Asia/Calcutta"},
      {"UTC+12", "Etc/GMT-12"},
      {"UTC-11", "Etc/GMT+11"},
      {"Dateline Standard Time", "Etc/GMT+12"},
      {"W. Europe Standard Time", "Europe/Berlin"},
      {"Romance Standard Time", "Europe/Paris"},
      {"Pacific Standard Time", "America/Los_Angeles"},
      {"Yukon Standard Time", "America/Whitehorse"},
      {"Line Islands Standard Time", "Pacific/Kiritimati"},
      {"china standard time", std::nullopt},
      {" China Standard Time", std::nullopt},
      {"China Standard Time ", std::nullopt},
      {"Customized Time Zone", std::nullopt},
      {"tzone://Microsoft/Custom", std::nullopt},
      {"asia/shanghai", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_zone_to_iana(c.name), c.expected);
  }
}

TEST(WindowsZones, LookupIsTheTableOnly) {
  // The table alone says Etc/UTC; the full conversion above keeps "UTC" because the database knows
  // that name first.
  EXPECT_EQ(windows_zone_lookup("UTC"), std::optional<std::string_view>("Etc/UTC"));
  EXPECT_EQ(windows_zone_lookup("Tokyo Standard Time"), std::optional<std::string_view>("Asia/Tokyo"));
  EXPECT_EQ(windows_zone_lookup("GMT Standard Time"), std::optional<std::string_view>("Europe/London"));
  EXPECT_EQ(windows_zone_lookup("Asia/Shanghai"), std::nullopt);
  EXPECT_EQ(windows_zone_table_size(), 139u);
}

TEST(WindowsZones, EveryPairIsServedAndEveryTargetIsAZoneOfTheDatabase) {
  // Callers parse the answer with the zone database; a target it rejects
  // would surface as "unsupported zone" for a valid Graph event.
  auto table = parse_json(kWindowsZonesJson);
  ASSERT_TRUE(table.ok());
  ASSERT_EQ(table->size(), 139u);
  EXPECT_EQ(table->begin().key(), "Dateline Standard Time");  // CLDR order, UTC-12 first
  for (const auto& [windows, iana] : table->items()) {
    const std::string target = iana.get<std::string>();
    EXPECT_EQ(windows_zone_lookup(windows), std::optional<std::string_view>(target)) << windows;
    EXPECT_NE(tz::find_zone(target), nullptr) << windows << " -> " << target;
  }
}

TEST(WindowsZones, ConcurrentFirstUseAgrees) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so no element moves; each thread writes its own slot and the
  // results are read only after every join.
  std::vector<std::optional<std::string>> results(8);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = windows_zone_to_iana("Tokyo Standard Time"); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, std::optional<std::string>("Asia/Tokyo"));
}

}  // namespace
}  // namespace zarp::calendar
