/*
 * Pins down which decision requests pass validation, which failure text is reported when several
 * checks would fail, and how the JSON form is read. The validation cases each start from the same
 * small valid request, apply one change and compare the resulting status with an expected text.
 * The JSON cases run the reader alone, so their failures concern fields and types rather than size
 * limits.
 */
#include "zarp/calendar/decision/decision_request.h"

#include <gtest/gtest.h>

#include <functional>

#include "zarp/base/json_read.h"

namespace zarp::calendar {
namespace {

namespace e = errors;

// The default hypothesis is valid, so a case that passes only an id tests nothing but the id and
// the number of questions.
DecisionQuestion noul(std::string id, std::string hypothesis = "I am tired") {
  return {std::move(id), "noul", std::move(hypothesis), {}};
}

// Option ids run o0, o1 and so on, unique within one question but the same in every question built
// here. Passing "score" as the type gives the other kind that carries options. The count is not
// limited, so cases can build questions with too few or too many.
DecisionQuestion choice(std::string id, size_t option_count, std::string type = "choice") {
  DecisionQuestion q{std::move(id), std::move(type), "", {}};
  for (size_t i = 0; i < option_count; ++i)
    q.options.push_back({"o" + std::to_string(i), "option " + std::to_string(i)});
  return q;
}

// The cases rely on this order: questions[0] is the noul q1 and questions[1] is the choice q2 with
// two options.
DecisionRequest valid_request() { return {"working on the report", {noul("q1"), choice("q2", 2)}}; }

// One change to the valid request and the status it must lead to.
struct Case {
  const char* name;
  std::function<void(DecisionRequest&)> change;
  std::string_view expected;  // empty: passes
};

TEST(ValidateDecisionRequest, FailureTextsAreTheUsersTexts) {
  // En dashes and full-width parentheses, exactly as users read them.
  EXPECT_EQ(e::kDecisionState, "state 必须包含 1–16384 字节的文本");
  // The texts are written out again instead of being taken from the constants, so an edit to a
  // constant fails here.
  EXPECT_EQ(e::kDecisionQuestionCount, "questions 必须包含 1–16 个问题");
  EXPECT_EQ(e::kDecisionQuestionId, "每个问题需要唯一且非空的 id");
  EXPECT_EQ(e::kDecisionNoulHypothesis, "noul 需要非空 hypothesis（最多 2048 字节）");
  EXPECT_EQ(e::kDecisionOptionCount, "每个 choice/score 问题需要 2–10 个选项");
  EXPECT_EQ(e::kDecisionOption, "选项需要唯一 id 和非空 hypothesis（最多 2048 字节）");
  EXPECT_EQ(e::kDecisionCandidates, "单次判断最多支持 32 个候选陈述");
}

TEST(ValidateDecisionRequest, FirstFailingCheckDecides) {
  const std::vector<Case> cases = {
      {"valid", [](DecisionRequest&) {}, ""},
      {"state of spaces only", [](DecisionRequest& r) { r.state = " \t\n"; }, e::kDecisionState},
      {"state of ideographic spaces only", [](DecisionRequest& r) { r.state = "\u3000\u00a0"; }, e::kDecisionState},
      {"state of exactly 16384 bytes", [](DecisionRequest& r) { r.state = std::string(16384, 'x'); }, ""},
      {"state of 16385 bytes", [](DecisionRequest& r) { r.state = std::string(16385, 'x'); }, e::kDecisionState},
      {"state length counts surrounding spaces", [](DecisionRequest& r) { r.state = " " + std::string(16384, 'x'); },
       e::kDecisionState},
      {"state failure wins over question failures",
       [](DecisionRequest& r) {
         // Both the state and the question list are now invalid, so the result shows which is
         // checked first.
         r.state = "";
         r.questions.clear();
       },
       e::kDecisionState},
      {"no questions", [](DecisionRequest& r) { r.questions.clear(); }, e::kDecisionQuestionCount},
      {"16 questions",
       [](DecisionRequest& r) {
         r.questions.clear();
         // Sixteen is the upper limit, and the ids q0 to q15 are distinct, so no other check can
         // fail.
         for (int i = 0; i < 16; ++i) r.questions.push_back(noul("q" + std::to_string(i)));
       },
       ""},
      {"17 questions fail before any question is examined",
       [](DecisionRequest& r) {
         r.questions.clear();
         // Every id is blank as well. Getting the count text instead of the id text shows that the
         // count is checked before the loop over questions.
         for (int i = 0; i < 17; ++i) r.questions.push_back(noul(""));
       },
       e::kDecisionQuestionCount},
      {"blank question id", [](DecisionRequest& r) { r.questions[0].id = "  "; }, e::kDecisionQuestionId},
      {"repeated question id", [](DecisionRequest& r) { r.questions[1].id = "q1"; }, e::kDecisionQuestionId},
      {"ids differing by a trailing space are distinct",
       [](DecisionRequest& r) {
         r.questions[0].id = "a";
         // Trimming before the comparison would make these two ids equal and the case would fail.
         r.questions[1].id = "a ";
       },
       ""},
      {"noul with blank hypothesis", [](DecisionRequest& r) { r.questions[0].hypothesis = "\n"; },
       e::kDecisionNoulHypothesis},
      {"noul hypothesis of 2048 bytes", [](DecisionRequest& r) { r.questions[0].hypothesis = std::string(2048, 'h'); },
       ""},
      {"noul hypothesis of 2049 bytes", [](DecisionRequest& r) { r.questions[0].hypothesis = std::string(2049, 'h'); },
       e::kDecisionNoulHypothesis},
      {"noul ignores its options",
       [](DecisionRequest& r) {
         // This option has a blank id and a blank hypothesis, so the request would fail if a
         // noul's options were looked at.
         r.questions[0].options = {{"", ""}};
       },
       ""},
      {"choice ignores its own hypothesis",
       [](DecisionRequest& r) { r.questions[1].hypothesis = std::string(5000, 'h'); }, ""},
      {"choice with one option", [](DecisionRequest& r) { r.questions[1] = choice("q2", 1); }, e::kDecisionOptionCount},
      {"choice with eleven options", [](DecisionRequest& r) { r.questions[1] = choice("q2", 11); },
       e::kDecisionOptionCount},
      {"score with ten options", [](DecisionRequest& r) { r.questions[1] = choice("q2", 10, "score"); }, ""},
      {"two equal option ids", [](DecisionRequest& r) { r.questions[1].options[1].id = r.questions[1].options[0].id; },
       e::kDecisionOption},
      {"blank option id", [](DecisionRequest& r) { r.questions[1].options[0].id = "\t"; }, e::kDecisionOption},
      {"blank option hypothesis", [](DecisionRequest& r) { r.questions[1].options[1].hypothesis = ""; },
       e::kDecisionOption},
      {"option hypothesis of 2049 bytes",
       [](DecisionRequest& r) { r.questions[1].options[1].hypothesis = std::string(2049, 'h'); }, e::kDecisionOption},
      {"option ids may repeat across questions and equal a question id",
       [](DecisionRequest& r) {
         // q3 brings the option ids o0 and o1 that q2 was built with, and q2 then takes q1 as an
         // option id. Option ids must be unique only within their own question.
         r.questions.push_back(choice("q3", 2));
         r.questions[1].options[0].id = "q1";
       },
       ""},
      {"earlier question failure wins over a later one",
       [](DecisionRequest& r) {
         // The first question fails on its hypothesis and the second on its option count; the
         // questions are checked in list order.
         r.questions[0].hypothesis = "";
         r.questions[1] = choice("q2", 1);
       },
       e::kDecisionNoulHypothesis},
      {"33 candidates fail although each question is valid",
       [](DecisionRequest& r) {
         // Each option counts as one candidate and so does each noul: 3 * 10 + 3 = 33, one over
         // the limit. Six questions are well within the question limit, so only the total can
         // fail.
         r.questions = {choice("a", 10, "score"),
                        choice("b", 10, "score"),
                        choice("c", 10, "score"),
                        noul("d"),
                        noul("e"),
                        noul("f")};
       },
       e::kDecisionCandidates},
      {"32 candidates pass",
       [](DecisionRequest& r) {
         // One noul fewer gives 3 * 10 + 2 = 32, exactly the limit.
         r.questions = {choice("a", 10, "score"), choice("b", 10, "score"), choice("c", 10, "score"), noul("d"),
                        noul("e")};
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh request for each case keeps one change from reaching the next.
    DecisionRequest request = valid_request();
    c.change(request);
    const Status status = validate_decision_request(request);
    if (c.expected.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      // The assertion leaves the test here if the status is ok, so error() is read only from a
      // failure.
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.expected);
    }
  }
}

}  // namespace
}  // namespace zarp::calendar

namespace zarp::calendar {
namespace {

// The key that does not belong to a type holds a value of the wrong kind, a number for
// `hypothesis` and a string for `options`. Reading succeeds only if those values are skipped
// without a type check.
TEST(DecisionRequestJson, ReadsTheTaggedQuestions) {
  auto request = read_json_text<DecisionRequest>(
      R"({"state":"s","extra":1,"questions":[
        {"id":"q1","type":"choice","options":[{"id":"a","hypothesis":"A","x":0},{"id":"b","hypothesis":"B"}],"hypothesis":7},
        {"id":"q2","type":"noul","hypothesis":"H","options":"ignored"}]})",
      decision_request_from_json, ReadFailurePosition::none);
  ASSERT_TRUE(request.ok()) << request.error();
  ASSERT_EQ(request->questions.size(), 2u);
  EXPECT_EQ(request->questions[0].options[1].hypothesis, "B");
  // The skipped number leaves the field at its empty default.
  EXPECT_TRUE(request->questions[0].hypothesis.empty());
  EXPECT_EQ(request->questions[1].hypothesis, "H");
  EXPECT_TRUE(request->questions[1].options.empty());

  struct Case {
    const char* text;
    const char* reason;
  };
  // Which field is missing depends on the type: a noul needs `hypothesis`, a score needs
  // `options`. A repeated key is refused rather than letting the last value win.
  const Case cases[] = {
      {R"({"state":"s","questions":[{"id":"q","type":"maybe"}]})",
       "unknown variant `maybe`, expected one of `choice`, `score`, `noul`"},
      {R"({"state":"s","questions":[{"id":"q","type":"noul"}]})", "missing field `hypothesis`"},
      {R"({"state":"s","questions":[{"id":"q","type":"score"}]})", "missing field `options`"},
      {R"({"state":"s","questions":[{"id":"q","type":"noul","hypothesis":"h","id":"r"}]})", "duplicate field `id`"},
      {R"({"questions":[]})", "missing field `state`"},
  };
  for (const auto& c : cases) {
    auto r = read_json_text<DecisionRequest>(c.text, decision_request_from_json, ReadFailurePosition::none);
    ASSERT_FALSE(r.ok()) << c.text;
    // rfind with position 0 matches only at the start, so this is a prefix test and further text
    // after the reason is allowed.
    EXPECT_EQ(r.error().rfind(c.reason, 0), 0u) << r.error();
  }
}

}  // namespace
}  // namespace zarp::calendar
