// Every proposal the checks accept is written as a line that the checks
// accept again as the same proposal (the run's watcher validates each line
// of the proposals file a second time); no reply upsets the extraction.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "zarp/agent/propose/proposal_tools.h"
#include "zarp/base/utf8.h"

using namespace zarp;
using namespace zarp::agent;

namespace {

// New York has both a skipped and a repeated hour; the items cover local,
// external, all-day, multi-day and recurring entries.
constexpr std::string_view kSnapshot = R"({
  "timeZone": "America/New_York",
  "items": [
    {"id": "a", "kind": "timebox", "source": "local", "date": "2025-03-09", "startMin": 60, "endMin": 200,
     "canUpdate": true, "canDelete": true, "localSeriesId": "s", "canDeleteRecurring": true},
    {"id": "b", "date": "2025-11-02", "startMin": 60, "endMin": 120},
    {"id": "c", "kind": "external", "date": "2025-11-01", "endDate": "2025-11-02", "startMin": 1380, "endMin": 90,
     "canUpdate": true, "eventStart": "2025-11-01T23:00:00-04:00", "eventEnd": "2025-11-02T01:30:00-05:00"},
    {"id": "d", "kind": "external", "allDay": true, "date": "2025-03-08", "endDate": "2025-03-10", "canUpdate": true}
  ],
  "workspace": {"tasks": [{"id": "t"}], "projects": [{"id": "p"}], "notes": [{"id": "m"}]},
  "taskLibrary": [{"id": "u"}],
  "noteLibrary": [{"id": "n", "body": "x"}, {"id": "y", "kind": "daily"}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto arguments = parse_json(input)) {
    if (auto proposal = propose::proposal_tool_call(*arguments, kSnapshot)) {
      const std::string line = proposal_json_write(*proposal);
      auto read_back = parse_json(line);
      if (!read_back) std::abort();
      auto again = propose::proposal_tool_call(*read_back, kSnapshot);
      if (!again) std::abort();
      // A summary cut after 40 characters may end in white space, which the
      // second reading trims; everything else is the same.
      if (again->summary != trim_unicode_space(proposal->summary)) std::abort();
      again->summary = proposal->summary;
      if (proposal_json_write(*again) != line) std::abort();
    }
  }
  std::vector<AgentProposal> recorded;
  const std::atomic<bool> stop{false};
  auto shown = propose::proposal_from_reply(input, kSnapshot, "agent", "auto",
                                            propose::ReplyApproval{"run", nullptr, {}, &stop, {}}, recorded);
  if (shown && recorded.size() > 1) std::abort();
  return 0;
}
