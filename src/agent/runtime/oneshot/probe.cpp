/*
 * Probes one agent by asking it for a one-word reply and sorts what happens into a kind with a
 * detail text and a sample. agent_probe_run goes from cheap to costly: known agent, program found,
 * signed in, then a real run, and the first step that fails gives the result. A codex run that
 * failed over its model may be repeated with fallback models. reply_is_ok judges the reply, and
 * probe_result_json turns the result into JSON.
 */
#include "zarp/agent/oneshot/probe.h"

#include <algorithm>
#include <array>

#include "zarp/agent/defs/model_options.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/process/agent_output.h"
#include "zarp/base/record_members.h"
#include "zarp/base/utf8.h"

namespace zarp::agent::oneshot {

namespace {

namespace texts {
inline constexpr std::string_view kNotOnPath = "没有在登录 shell 的 PATH 里找到 ";  // + program
inline constexpr std::string_view kNotSignedIn = " 还没有登录";                     // name + this
inline constexpr std::string_view kFallbackUsed = "已自动使用 ";                    // + slug + kFallbackDone
inline constexpr std::string_view kFallbackDone = " 完成测试";
inline constexpr std::string_view kTimedOut = "探测超时";
inline constexpr std::string_view kUnexpectedReply = "探测没有得到预期回复";
}  // namespace texts

constexpr std::size_t kSuccessSampleChars = 80;
constexpr std::size_t kOtherSampleChars = 160;

// Codex may take a while to load its model catalogue on a first start.
std::chrono::seconds probe_limit(std::string_view agent_id) {
  // The limit holds for one run, not for the whole probe: codex with two fallbacks may take 3 x 45
  // = 135 seconds in runs alone.
  return std::chrono::seconds(agent_id == "codex" ? 45 : 20);
}

// A field added to ProbeResult reaches the JSON only through a row here, and the array's size must
// grow with it.
constexpr std::array<records::Member<ProbeResult>, 4> kProbeMembers{{
    {"ok", records::Presence::required, nullptr, records::write_field<&ProbeResult::ok>},
    {"kind", records::Presence::required, nullptr, records::write_field<&ProbeResult::kind>},
    {"detail", records::Presence::required, nullptr, records::write_field<&ProbeResult::detail>},
    {"sample", records::Presence::required, nullptr, records::write_field<&ProbeResult::sample>},
}};

ProbeResult result(std::string_view kind, std::string detail, std::string sample = {}) {
  // ok is derived from kind, so the two cannot disagree: "timeout" gives ok = false.
  return {kind == "success", std::string(kind), std::move(detail), std::move(sample)};
}

std::string sample_of(std::string_view reply, std::size_t chars) {
  // Trimming comes first, so leading blanks do not use up the sample's length.
  return first_scalars(trim_unicode_space(reply), chars);
}

bool ascii_contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

std::string probe_result_json(const ProbeResult& probe) {
  std::string out;
  records::write_members<ProbeResult>(out, kProbeMembers, probe);
  return out;
}

bool reply_is_ok(std::string_view reply) {
  // The characters models like to wrap a one-word answer in.
  static constexpr std::array<std::string_view, 11> kWrapping{"`",  "\"", "'",  ".",  "!", "。",
                                                              "！", " ",  "\n", "\r", "\t"};
  // Takes one wrapping off the chosen end and tells whether it found one. Whole strings are
  // compared and cut, so the full-width marks lose all their bytes at once.
  auto strip_one = [&](bool front) {
    for (std::string_view w : kWrapping) {
      if (front ? reply.starts_with(w) : reply.ends_with(w)) {
        reply = front ? reply.substr(w.size()) : reply.substr(0, reply.size() - w.size());
        return true;
      }
    }
    return false;
  };
  // For "`OK`。" the front loses "`", then the back loses "。" and "`", which leaves "OK". An empty
  // view matches nothing, so both loops end.
  while (strip_one(true)) {}
  while (strip_one(false)) {}
  return reply.size() == 2 && (reply[0] == 'o' || reply[0] == 'O') && (reply[1] == 'k' || reply[1] == 'K');
}

bool error_is_model_unavailable(std::string_view error) {
  std::string text = agent_output_json_extract(error);
  // Only A to Z change; bytes of multi-byte characters pass through as they are. The phrases below
  // must therefore be in lower case.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
  });
  // Both parts are needed: "tool not supported" does not count, while "model_not_found" meets both
  // conditions alone.
  if (!ascii_contains(text, "model")) return false;
  return std::ranges::any_of(
      std::array<std::string_view, 4>{"not supported", "not available", "does not exist", "model_not_found"},
      [&](std::string_view phrase) { return ascii_contains(text, phrase); });
}

ProbeResult agent_probe_run(const OnceEnvironment& env, std::string_view agent_id) {
  const AgentDef* def = agent_def_find(agent_id);
  if (def == nullptr) return result("not_installed", std::string(errors::kUnknownAgent));
  const std::string search_path = env.search_path ? env.search_path() : std::string();
  std::optional<std::string> program = agent_program_locate(*def, search_path, env.runner);
  if (!program) return result("not_installed", std::string(texts::kNotOnPath) + std::string(def->program));

  // An agent without status_args skips this step. For the others, whatever is not a clear success
  // counts as not signed in.
  if (!def->status_args.empty() &&
      agent_signin_check(*program, def->status_args, search_path) != SigninCheck::success) {
    return result("auth_failed", std::string(def->name) + std::string(texts::kNotSignedIn));
  }

  // The runs need a stop flag, but nothing raises this one.
  const std::atomic<bool> never_stopped{false};
  auto run_once = [&](std::optional<std::string> model) {
    OnceRequest request;
    request.prompt = std::string(kProbePrompt);
    request.limit = probe_limit(agent_id);
    request.model = std::move(model);
    return def->transport == AgentTransport::acp_json_rpc ? agent_once_acp(env, *def, *program, request, never_stopped)
                                                          : agent_once_cli(env, *def, *program, request, never_stopped);
  };
  OnceOutcome outcome = run_once(std::nullopt);

  // A timeout does not lead to fallbacks, only a failure does.
  if (def->id == "codex" && outcome.kind == OnceOutcome::Kind::failure) {
    std::vector<std::string> fallbacks = codex_fallback_models(*program, env.runner);
    // The model that just failed is named in its error; no point in asking it again.
    std::erase_if(fallbacks, [&](const std::string& slug) { return outcome.text.find(slug) != std::string::npos; });
    for (const std::string& slug : fallbacks) {
      // Looks at the latest outcome: the first run's in round one, the previous fallback's after
      // that. An unrelated error, a timeout or a wrong answer ends the search and is reported
      // below.
      if (outcome.kind != OnceOutcome::Kind::failure || !error_is_model_unavailable(outcome.text)) break;
      outcome = run_once(slug);
      if (outcome.kind == OnceOutcome::Kind::answer && reply_is_ok(outcome.text)) {
        return result("success", std::string(texts::kFallbackUsed) + slug + std::string(texts::kFallbackDone),
                      sample_of(outcome.text, kSuccessSampleChars));
      }
    }
  }

  switch (outcome.kind) {
    case OnceOutcome::Kind::timeout: return result("timeout", std::string(texts::kTimedOut));
    case OnceOutcome::Kind::failure: return result("error", outcome.text);
    case OnceOutcome::Kind::answer: break;
  }
  // The detail stays empty here; a success with a detail is one that needed a fallback model.
  if (reply_is_ok(outcome.text)) return result("success", {}, sample_of(outcome.text, kSuccessSampleChars));
  return result("error", std::string(texts::kUnexpectedReply), sample_of(outcome.text, kOtherSampleChars));
}

}  // namespace zarp::agent::oneshot
