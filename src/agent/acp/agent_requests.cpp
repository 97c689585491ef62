/*
 * Turns each request an agent sends into one JSON-RPC answer and writes it as a line to the
 * agent's input. acp_answer_agent_request chooses by method name: questions and permission
 * requests are brought into one request shape and passed to the decision callback, plans are
 * rejected, and other names get an error. Without a callback both decision paths end in a
 * cancelled outcome. Nothing is kept between calls, and the request's id is copied unchanged into
 * the answer, so the agent can match the two.
 */
#include "zarp/agent/acp/agent_requests.h"

#include <string>
#include <vector>

#include "json_access.h"
#include "zarp/agent/acp/connection.h"

namespace zarp::agent::acp {

namespace {

Json answer_with_result(const Json& id, Json result) {
  Json answer = Json::object();
  answer["jsonrpc"] = "2.0";
  answer["id"] = id;
  answer["result"] = std::move(result);
  return answer;
}

// The ids chosen in a decision: "/outcome/optionIds" (its texts), else
// "/outcome/optionId" when it is a text.
std::vector<std::string> chosen_ids(const Json& decision) {
  std::vector<std::string> ids;
  const Json::json_pointer many("/outcome/optionIds");
  const Json::json_pointer one("/outcome/optionId");
  // `at` throws on a missing path, so `contains` has to come first. An array here wins even when
  // it holds no text: {"optionIds":["a",3],"optionId":"b"} under "outcome" gives just "a", and an
  // empty array gives nothing rather than "b".
  if (decision.is_object() && decision.contains(many) && decision.at(many).is_array()) {
    for (const Json& id : decision.at(many))
      if (id.is_string()) ids.push_back(id.get<std::string>());
    return ids;
  }
  if (decision.is_object() && decision.contains(one) && decision.at(one).is_string())
    ids.push_back(decision.at(one).get<std::string>());
  return ids;
}

// Asks the decision once per question, in the order sent. A question without an id, without a
// usable option or without a chosen id is left out of the answers; the others still go back as
// answered.
Json answer_questions(const Json& params, const PermissionDecision& decide) {
  const std::string title = text_member(params, "title");
  const Json* questions = member(params, "questions");
  Json answers = Json::array();
  if (questions != nullptr && questions->is_array()) {
    for (const Json& question : *questions) {
      const std::string id = text_member(question, "id");
      const std::string prompt = text_member(question, "prompt");
      const Json* multiple = member(question, "allowMultiple");
      Json options = Json::array();
      if (const Json* offered = member(question, "options"); offered && offered->is_array()) {
        for (const Json& option : *offered) {
          const Json* option_id = member(option, "id");
          // The option id is what travels back as the selection, so an option without a text id
          // could not be reported and is dropped.
          if (option_id == nullptr || !option_id->is_string()) continue;
          const Json* label = member(option, "label");
          Json converted = Json::object();
          converted["optionId"] = *option_id;
          converted["kind"] = "answer";
          converted["name"] = label && label->is_string() ? *label : *option_id;
          options.push_back(std::move(converted));
        }
      }
      // Skipped before the decision is called, so the user is not asked something that has no
      // choices or whose answer could not be assigned.
      if (options.empty() || id.empty()) continue;
      Json request = Json::object();
      request["question"] = true;
      request["multiple"] = multiple && multiple->is_boolean() ? multiple->get<bool>() : false;
      // Same layout as a permission request (`toolCall` plus `options` with optionId, kind and
      // name), which lets one callback serve both. The title of the whole set stands in for a
      // question without a prompt.
      request["toolCall"] = {{"title", prompt.empty() ? title : prompt},
                             {"name", "cursor/ask_question"},
                             {"rawInput", dump_json(question)}};
      request["options"] = std::move(options);
      std::vector<std::string> ids = decide ? chosen_ids(decide(request)) : std::vector<std::string>{};
      if (ids.empty()) continue;
      answers.push_back({{"questionId", id}, {"selectedOptionIds", ids}});
    }
  }
  // One answered question is enough for "answered"; the cancelled outcome is used when not a
  // single one was.
  if (answers.empty()) return acp_decide_cancelled(Json());
  return Json{{"outcome", {{"outcome", "answered"}, {"answers", std::move(answers)}}}};
}

}  // namespace

Json acp_rejected(std::string_view reason) {
  return Json{{"outcome", {{"outcome", "rejected"}, {"reason", std::string(reason)}}}};
}

Json permission_params_normalize(const Json& params) {
  // The changes go into a copy, so the caller's params stay as the agent sent them.
  Json copy = params;
  const Json::json_pointer pointer("/toolCall/toolCallId");
  if (!copy.is_object() || !copy.contains(pointer)) return copy;
  const Json& id = copy.at(pointer);
  // "interaction_7" goes on to be marked as a question; "call_7" or an id that is not a text
  // returns the copy unchanged.
  if (!id.is_string() || !id.get_ref<const std::string&>().starts_with("interaction_")) return copy;
  copy["question"] = true;
  copy["multiple"] = false;
  // Elements that are not objects cannot carry a kind; they stay as they are.
  if (auto options = copy.find("options"); options != copy.end() && options->is_array())
    for (Json& option : *options)
      if (option.is_object()) option["kind"] = "answer";
  return copy;
}

Status acp_answer_agent_request(int write_fd, const Json& request, const PermissionDecision& decide) {
  // `[]` on a const object needs the key to exist, hence the `contains` test. A request without an
  // id is answered with a null id.
  const Json id = request.is_object() && request.contains("id") ? request["id"] : Json();
  const Json* method = member(request, "method");
  // A missing or non-text method becomes an empty name and so ends in the error branch below.
  const std::string name = method && method->is_string() ? method->get<std::string>() : std::string();
  const Json* params = member(request, "params");
  Json answer;
  if (name == "cursor/ask_question") {
    answer = answer_with_result(id, answer_questions(params ? *params : Json(), decide));
  } else if (name == "session/request_permission") {
    const Json normalized = permission_params_normalize(params ? *params : Json());
    // Whatever the decision returns is sent as the result without a further check of its shape.
    answer = answer_with_result(id, decide ? decide(normalized) : acp_decide_cancelled(normalized));
  } else if (name == "cursor/create_plan") {
    answer = answer_with_result(id, acp_rejected(errors::kPlanRejected));
  } else {
    // An error answer carries `error` in place of `result`, so answer_with_result cannot build it.
    answer = Json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["error"] = {{"code", errors::kMethodNotFound}, {"message", std::string(errors::kNotOffered)}};
  }
  return acp_send_message(write_fd, answer);
}

Status acp_answer_update_request(int write_fd, const Json& message) {
  // Precondition: `message` is an object with an `id`, since `[]` on a const value does not create
  // a missing key. acp_dispatch_incoming tests this before calling.
  return acp_send_message(write_fd, answer_with_result(message["id"], Json::object()));
}

}  // namespace zarp::agent::acp
