/*
 * Checks the engine's body helpers and target resolution without sending a model request. The body
 * tests pass small Json values through the helpers and mostly compare the dumped text, so key
 * order is part of the expectation. The target test saves a key and then a sign-in through
 * ModelFakes and asks which requested URLs are accepted.
 */
#include <gtest/gtest.h>

#include "model_fakes.h"
#include "zarp/agent/model_requests/engine.h"

namespace zarp::agent::models {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::ModelFakes;

TEST(HostedBodyPrepare, DropsSamplingKeysAndAsksForEncryptedReasoning) {
  // "include" already holds another entry, which must survive next to the added one.
  Json body =
      *parse_json(R"({"model":"m","temperature":1,"max_output_tokens":5,"include":["file_search_call.results"]})");
  hosted_body_prepare(body);
  EXPECT_EQ(
      dump_json(body),
      R"({"model":"m","include":["file_search_call.results","reasoning.encrypted_content"],"store":false,"stream":true})");
  // A string in place of the array is replaced, not kept as an entry.
  Json odd = *parse_json(R"({"include":"x"})");
  hosted_body_prepare(odd);
  EXPECT_EQ(dump_json(odd["include"]), R"(["reasoning.encrypted_content"])");
}

TEST(HostedApplyModelOptions, EffortAndFastOnTheResponsesBody) {
  // The offered efforts are "low" and "high" only; the checks below depend on that.
  const std::vector<ConfigOption> options = {
      config_option_select_new("model", "Model", "model", "m", {{"m", "m"}}),
      config_option_select_new("effort", "Effort", "thought_level", "", {{"low", "Low"}, {"high", "High"}}),
      config_option_fast_new(false)};
  Json body = Json::object();
  // "z" is not in the list above, but "model" is skipped and so causes no error.
  ASSERT_TRUE(hosted_apply_model_options(body, options, *parse_json(R"({"model":"z","fast":false})")).ok());
  EXPECT_EQ(dump_json(body), "{}");  // fast off writes nothing
  ASSERT_TRUE(hosted_apply_model_options(body, options, *parse_json(R"({"effort":"high","fast":true})")).ok());
  EXPECT_EQ(dump_json(body), R"({"reasoning":{"effort":"high"},"service_tier":"priority"})");
  // A known option with a wrong value: the message carries the suffix about the value.
  EXPECT_EQ(hosted_apply_model_options(body, options, *parse_json(R"({"effort":"max"})")).error(),
            "这个 ChatGPT 模型不支持 effort 的这个值");
  // With only the model entry in the list, "fast" is unknown, so even false is refused and the
  // message has no suffix.
  EXPECT_EQ(hosted_apply_model_options(body, {options[0]}, *parse_json(R"({"fast":false})")).error(),
            "这个 ChatGPT 模型不支持 fast");
}

TEST(ByokApplyModelOptions, OptionsAreCheckedAgainstTheModelsList) {
  const std::string openai = "https://api.openai.com/v1";
  Json body = *parse_json(R"({"temperature":0.1})");
  // No options are passed at all, yet "temperature" must go, since the rule depends on the model's
  // list.
  ASSERT_TRUE(byok_apply_model_options(body, openai, "gpt-5.4", nullptr).ok());
  EXPECT_FALSE(body.contains("temperature"));  // an effort model without "none"

  body = *parse_json(R"({"temperature":0.1})");
  Json options = *parse_json(R"({"model":"x","effort":"none","fast":false})");
  ASSERT_TRUE(byok_apply_model_options(body, openai, "gpt-5.4", &options).ok());
  // Effort "none" keeps "temperature", and fast off is written as "default", where the hosted body
  // above stays empty.
  EXPECT_EQ(dump_json(body), R"({"temperature":0.1,"reasoning_effort":"none","service_tier":"default"})");

  // This host's model does not offer "fast", so switching it off is an error too.
  Json unknown = *parse_json(R"({"fast":false})");
  EXPECT_EQ(byok_apply_model_options(body, "https://models.example.test/v1", "m", &unknown).error(),
            "这个 API 模型不支持 fast");
  Json bad_value = *parse_json(R"({"effort":"ultra"})");
  EXPECT_EQ(byok_apply_model_options(body, openai, "o3", &bad_value).error(), "这个 API 模型不支持 effort 的这个值");
}

TEST(ModelTargetResolve, RequestedUrlsMustLeadToTheSavedEndpoint) {
  ModelFakes fakes([](const FakeRequest&) { return FakeResponse{200, {}, ""}; });
  // Anthropic is saved because it is the only provider for which a "beta=true" query is accepted.
  fakes.save_key("anthropic", "");
  const auto places = fakes.places();
  struct Case {
    std::string url;
    bool accepted;
  };
  // Path and query are judged separately: an extra slash is forgiven, while another query value or
  // another path is not.
  const std::vector<Case> cases = {
      {fakes.own_key_url("/v1/messages"), true},           {fakes.own_key_url("/v1/messages/"), true},
      {fakes.own_key_url("/v1/messages?beta=true"), true}, {fakes.own_key_url("/v1/messages?beta=false"), false},
      {fakes.own_key_url("/v1/complete"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // `expected` is absent, so the last argument is false and the saved configuration is taken
    // without a comparison.
    auto target = model_target_resolve(places, std::nullopt, c.url, false);
    ASSERT_EQ(target.ok(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(target.error(), errors::kByokUrlMismatch);
    }
  }
  EXPECT_TRUE(model_target_resolve(places, std::nullopt, fakes.own_key_url("/v1/messages?beta=true"), false)
                  ->url.ends_with("?beta=true"));

  // The hosted account: its Responses address, and only with the plan flag.
  fakes.sign_in(false);
  const byok::ByokEndpoint hosted{"chatgpt://plan", "gpt-hosted"};
  const std::string responses = fakes.server->url("/v1/responses");
  // The sign-in lacks the plan flag here, but the URL is compared first, so the mismatch is the
  // error that shows.
  EXPECT_EQ(model_target_resolve(places, hosted, responses + "?x=1", true).error(), errors::kHostedUrlMismatch);
  // The trailing slash passes the URL check, and only then is the missing plan flag noticed.
  EXPECT_EQ(model_target_resolve(places, hosted, responses + "/", true).error(), errors::kPlanUnavailable);
  fakes.sign_in(true);
  // `places` was made before the second sign-in, and the new login is still found because each
  // resolve reads it again.
  auto target = model_target_resolve(places, hosted, responses + "/", true);
  ASSERT_TRUE(target.ok()) << target.error();
  EXPECT_EQ(target->model, "gpt-hosted");
  EXPECT_EQ(target->secret, "hosted-token-SECRET");
}

}  // namespace
}  // namespace zarp::agent::models
