// The own-key endpoint's options through the blocking body of
// agent_model_options: what the saved status says (read from the status
// file while the credential cache knows nothing), the options an OpenAI
// model offers, and the check of the endpoint the request was composed for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "scripted_agent.h"
#include "zarp/agent/options/model_options.h"

namespace zarp::agent::options {
namespace {

namespace fs = std::filesystem;

// Drives read_model_options against real folders on disk. Each test owns a TempFolder, and each
// read takes a numbered subfolder of it, so the cases of a table cannot see one another's files.
class OwnKeyOptionsTest : public ::testing::Test {
 protected:
  // A fresh store each time: its cache has seen nothing, so the status file
  // decides.
  Result<std::vector<ConfigOption>> read_with_status(const std::string& status_text,
                                                     std::optional<byok::ByokEndpoint> expected = std::nullopt) {
    // The counter rises before use, so the first read gets folder "1" and the next "2". Sharing
    // one root would let a status written by an earlier case answer for a later one, above all for
    // "nothing saved".
    const fs::path root = folder.path() / std::to_string(++round);
    // An ofstream creates no directories and fails silently, so without this step a written status
    // would look like a missing one.
    fs::create_directories(root / "data");
    // Empty text leaves the file out altogether instead of writing an empty one. The stream is a
    // temporary, so the text is flushed and closed before the options are read.
    if (!status_text.empty()) std::ofstream(root / "data" / byok::kStatusFileName) << status_text;
    auto store = std::make_shared<credentials::CredentialStore>(root / "credentials");
    ModelOptionsEnvironment env;
    // The lambda holds its own share of the store, so the object behind *store lives as long as
    // env can hand out places.
    env.byok_places = [store, root] { return byok::ByokPlaces{*store, "zarp.test.app", root / "data"}; };
    // Selections play no part for the own key.
    return read_model_options(env, ModelOptionsRequest{"byok", parse_json(R"({"model":"x"})").value(), expected});
  }

  acp::testing::TempFolder folder;
  int round = 0;
};

// Builds a status with all five keys present and the window an explicit null. Cases that omit, add
// or repeat a key use raw JSON text, as a Json object cannot hold one key twice.
std::string status(const std::string& base_url, const std::string& model) {
  Json s = Json::object();
  s["configured"] = true;
  s["provider"] = "openai";
  s["baseUrl"] = base_url;
  s["model"] = model;
  s["contextWindowTokens"] = nullptr;
  return dump_json(s);
}

// "id=current:value,value" per option.
std::vector<std::string> summary(const std::vector<ConfigOption>& options) {
  std::vector<std::string> out;
  for (const ConfigOption& o : options) {
    // The value is dumped as JSON, so a string keeps its quotes: effort="" is an empty string,
    // while fast=false is a boolean.
    std::string line = o.id + "=" + dump_json(o.current_value) + ":";
    // The comma goes before each value but the first; an option without values ends at the colon,
    // as in "fast=false:".
    for (std::size_t i = 0; i < o.options.size(); ++i) line += (i ? "," : "") + o.options[i].value;
    out.push_back(line);
  }
  return out;
}

TEST_F(OwnKeyOptionsTest, TheSavedEndpointDecidesTheOptions) {
  struct Case {
    std::string name;
    std::string status;
    std::vector<std::string> options;
  };
  const std::string five = "effort=\"\":none,low,medium,high,xhigh";
  // Lists are compared whole and in order, so an unexpected option fails a case too. The bare
  // origin, "/v1" and "/v1/" all bring the OpenAI options; an upper-case host, a leading blank or
  // "/v2" leaves just the model.
  const std::vector<Case> cases{
      {"OpenAI with /v1/ and gpt-5.4",
       status("https://api.openai.com/v1/", "gpt-5.4"),
       {"model=\"gpt-5.4\":gpt-5.4", five, "fast=false:"}},
      {"OpenAI's origin and gpt-5.4-mini",
       status("https://api.openai.com", "gpt-5.4-mini"),
       {"model=\"gpt-5.4-mini\":gpt-5.4-mini", five}},
      {"OpenAI and o3", status("https://api.openai.com/v1", "o3"), {"model=\"o3\":o3", "effort=\"\":low,medium,high"}},
      {"OpenAI and gpt-5",
       status("https://api.openai.com", "gpt-5"),
       {"model=\"gpt-5\":gpt-5", "effort=\"\":minimal,low,medium,high"}},
      {"a model in another case", status("https://api.openai.com", "GPT-5.4"), {"model=\"GPT-5.4\":GPT-5.4"}},
      {"an unlisted model", status("https://api.openai.com", "gpt-4o"), {"model=\"gpt-4o\":gpt-4o"}},
      {"an upper-case host", status("https://API.openai.com/v1", "gpt-5.4"), {"model=\"gpt-5.4\":gpt-5.4"}},
      {"a leading blank", status(" https://api.openai.com", "gpt-5.4"), {"model=\"gpt-5.4\":gpt-5.4"}},
      {"another path", status("https://api.openai.com/v2", "gpt-5.4"), {"model=\"gpt-5.4\":gpt-5.4"}},
      {"another endpoint", status("https://models.example.test/v1", "gpt-5.4"), {"model=\"gpt-5.4\":gpt-5.4"}},
      {"nothing saved", "", {"model=\"\":"}},
      // The status file's own format: a missing provider is openai, and a
      // file with another key or provider is not the status.
      {"a status without provider",
       R"({"configured":true,"baseUrl":"https://api.openai.com","model":"o3","contextWindowTokens":8192})",
       {"model=\"o3\":o3", "effort=\"\":low,medium,high"}},
      {"a status without its window",
       R"({"configured":true,"provider":"anthropic","baseUrl":"u","model":"m"})",
       {"model=\"m\":m"}},
      {"a status with another key",
       R"({"configured":true,"provider":"openai","baseUrl":"u","model":"m","contextWindowTokens":null,"apiKey":"k"})",
       {"model=\"\":"}},
      {"a status with another provider",
       R"({"configured":true,"provider":"gemini","baseUrl":"u","model":"m","contextWindowTokens":null})",
       {"model=\"\":"}},
      {"a status with a key twice",
       R"({"configured":true,"provider":"openai","baseUrl":"u","model":"m","model":"n","contextWindowTokens":null})",
       {"model=\"\":"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Result<std::vector<ConfigOption>> options = read_with_status(k.status);
    // A refused status file is still a successful read, with an empty model and no values, so this
    // holds for the malformed cases as well.
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(summary(*options), k.options);
  }
}

TEST_F(OwnKeyOptionsTest, TheRequestMustHaveBeenComposedForTheSavedEndpoint) {
  const std::string saved = status("https://gw.example.test/v1", "m");
  struct Case {
    std::optional<byok::ByokEndpoint> expected;
    bool passes;
  };
  for (const Case& k : std::vector<Case>{
           {std::nullopt, true},
           {byok::ByokEndpoint{" https://gw.example.test/v1// ", " m "}, true},
           {byok::ByokEndpoint{"https://gw.example.test/v1", "M"}, false},
           {byok::ByokEndpoint{"https://gw.example.test", "m"}, false},
       }) {
    Result<std::vector<ConfigOption>> options = read_with_status(saved, k.expected);
    EXPECT_EQ(options.ok(), k.passes) << (k.expected ? k.expected->base_url + "|" + k.expected->model : "none");
    // EXPECT_EQ does not stop the loop, so a case that passes by mistake must be kept from reading
    // an error it does not have.
    if (!k.passes && !options.ok()) {
      EXPECT_EQ(options.error(), "API 配置已变化，请重新发送消息");
    }
  }
  // With nothing saved, any expectation is a changed configuration.
  Result<std::vector<ConfigOption>> unsaved =
      read_with_status("", byok::ByokEndpoint{"https://gw.example.test/v1", "m"});
  ASSERT_FALSE(unsaved.ok());
  EXPECT_EQ(unsaved.error(), "API 配置已变化，请重新发送消息");
}

}  // namespace
}  // namespace zarp::agent::options
