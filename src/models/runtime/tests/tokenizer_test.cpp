#include "zarp/model_runtime/tokenizer.h"

#include <gtest/gtest.h>

#include "test_models.h"

namespace zarp::model_runtime {
namespace {

using testing::test_models;
using Ids = std::vector<int64_t>;

// Ids of make_test_models.py's vocabulary.
enum : int64_t { S = 0, PAD = 1, E = 2, UNK = 3, SPACE = 4, THE = 5, MEETING = 8, IS = 9, URGENT = 10, CALM = 11 };
enum : int64_t { A_UPPER = 14, HUIYI = 15, HEN = 18, JI = 19, E_ACUTE = 21, CAF = 22, MASK = 50 };

const Tokenizer& tiny() {
  static const Tokenizer tokenizer = Tokenizer::from_file(test_models() / "tokenizer.json").value();
  return tokenizer;
}

TEST(Tokenizer, NormalizesPreTokenizesAndSegments) {
  struct Case {
    const char* text;
    Ids ids;
  };
  const Case cases[] = {
      // The most probable segmentation: "▁meeting" beats "▁meet" + "ing".
      {"the meeting is urgent", {S, THE, MEETING, IS, URGENT, E}},
      // Character map: full-width A and the ideographic space.
      {"\uff21\u3000meeting", {S, A_UPPER, MEETING, E}},
      // A grapheme of "e" and a combining accent maps as a whole.
      {"cafe\u0301", {S, CAF, E_ACUTE, E}},
      // Runs of spaces become one (the Replace step's PCRE2 pattern).
      {"the   meeting", {S, THE, MEETING, E}},
      {"会议很急", {S, HUIYI, HEN, JI, E}},
      // Unknown characters fuse into one unknown token.
      {"the 咖啡", {S, THE, SPACE, UNK, E}},
      // Added tokens are found in the raw text; "<mask>" takes the space before it.
      {"the <mask> is", {S, THE, MASK, IS, E}},
      {"<s>calm", {S, S, CALM, E}},
      {"", {S, E}},
  };
  for (const auto& c : cases) {
    auto encoding = tiny().encode(c.text);
    ASSERT_TRUE(encoding.ok()) << c.text << ": " << encoding.error();
    EXPECT_EQ(encoding->ids, c.ids) << c.text;
    EXPECT_EQ(encoding->attention_mask, Ids(c.ids.size(), 1));
  }
  auto unknown = *tiny().encode("the 咖啡", false);
  EXPECT_EQ(unknown.tokens, (std::vector<std::string>{"\u2581the", "\u2581", "咖啡"}));
  EXPECT_EQ(tiny().token_to_id("<mask>"), MASK);
  EXPECT_EQ(tiny().token_to_id("\u2581urgent"), URGENT);
}

TEST(Tokenizer, PairsAndTruncation) {
  Tokenizer t = tiny();
  auto pair = *t.encode_pair("the meeting", "is urgent");
  EXPECT_EQ(pair.ids, (Ids{S, THE, MEETING, E, E, IS, URGENT, E}));
  EXPECT_EQ(pair.type_ids, Ids(8, 0));  // the template marks both texts as type 0

  struct Case {
    size_t max_length;
    const char* first;
    const char* second;
    Ids ids;
  };
  const Case cases[] = {
      // Only the longer text loses tokens while the shorter fits.
      {8, "the meeting is urgent", "calm", {S, THE, MEETING, IS, E, E, CALM, E}},
      {8, "calm", "the meeting is urgent", {S, CALM, E, E, THE, MEETING, IS, E}},
      // Both long: half each; the second takes the odd token.
      {8, "the meeting is urgent", "is urgent the meeting", {S, THE, MEETING, E, E, IS, URGENT, E}},
      {9, "the meeting is urgent", "is urgent the meeting", {S, THE, MEETING, E, E, IS, URGENT, THE, E}},
      {12, "the meeting is urgent", "calm", {S, THE, MEETING, IS, URGENT, E, E, CALM, E}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(t.set_truncation(Truncation{c.max_length}).ok());
    auto encoding = t.encode_pair(c.first, c.second);
    ASSERT_TRUE(encoding.ok());
    EXPECT_EQ(encoding->ids, c.ids) << c.max_length << " " << c.first << " / " << c.second;
    EXPECT_LE(encoding->ids.size(), c.max_length);
  }
  ASSERT_TRUE(t.set_truncation(Truncation{4}).ok());
  EXPECT_EQ(t.encode("the meeting is urgent")->ids, (Ids{S, THE, MEETING, E}));

  // The stride must fit what is left after a pair's four special tokens.
  EXPECT_FALSE(t.set_truncation(Truncation{5, Truncation::Strategy::longest_first, 2}).ok());
  EXPECT_TRUE(t.set_truncation(Truncation{6, Truncation::Strategy::longest_first, 2}).ok());
  EXPECT_FALSE(t.set_truncation(Truncation{3}).ok());
}

TEST(Tokenizer, BatchPadding) {
  Tokenizer t = tiny();
  t.set_padding(Padding{PAD, 0, "<pad>"});
  auto batch = *t.encode_batch({"the meeting", "calm", "the meeting is urgent"});
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].ids, (Ids{S, THE, MEETING, E, PAD, PAD}));
  EXPECT_EQ(batch[1].ids, (Ids{S, CALM, E, PAD, PAD, PAD}));
  EXPECT_EQ(batch[1].attention_mask, (Ids{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(batch[2].attention_mask, Ids(6, 1));
  EXPECT_EQ(batch[1].tokens.back(), "<pad>");
}

// A description with a Split pre-tokenizer and pieces that show its cuts.
std::string split_description(std::string_view behavior, bool invert = false) {
  return R"({"added_tokens":[],"normalizer":null,
    "pre_tokenizer":{"type":"Split","pattern":{"String":"-"},"behavior":")" +
         std::string(behavior) + R"(","invert":)" + (invert ? "true" : "false") + R"(},
    "post_processor":null,
    "model":{"type":"Unigram","unk_id":0,"vocab":[["<unk>",0],["a",-5],["b",-5],["c",-5],["-",-5],
      ["a-",-1],["b-",-1],["-b",-1],["-c",-1],["--",-1]]}})";
}

TEST(Tokenizer, SplitBehaviours) {
  struct Case {
    const char* behavior;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"Removed", {"a", "b", "c"}},
      {"Isolated", {"a", "-", "b", "-", "-", "c"}},
      {"MergedWithPrevious", {"a-", "b-", "-", "c"}},
      {"MergedWithNext", {"a", "-b", "-", "-c"}},
      {"Contiguous", {"a", "-", "b", "--", "c"}},
  };
  for (const auto& c : cases) {
    auto t = Tokenizer::from_json(split_description(c.behavior));
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->encode("a-b--c")->tokens, c.tokens) << c.behavior;
  }
  // Inverted, the pattern marks what to keep.
  EXPECT_EQ(Tokenizer::from_json(split_description("Removed", true))->encode("a-b--c")->tokens,
            (std::vector<std::string>{"-", "-", "-"}));  // each occurrence is a match of its own
}

TEST(Tokenizer, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::string description;
    std::string text;
  };
  const std::string unigram = R"("model":{"type":"Unigram","unk_id":0,"vocab":[["<unk>",0]]})";
  const Case cases[] = {
      {R"({"model":{"type":"BPE","vocab":{},"merges":[]}})", "unsupported tokenizer model BPE"},
      {R"({"pre_tokenizer":{"type":"ByteLevel"},)" + unigram + "}", "unsupported tokenizer pre-tokenizer ByteLevel"},
      {R"({"normalizer":{"type":"BertNormalizer"},)" + unigram + "}",
       "unsupported tokenizer normalizer BertNormalizer"},
      {R"({"post_processor":{"type":"ByteLevel"},)" + unigram + "}", "unsupported tokenizer post-processor ByteLevel"},
      {R"({"model":{"type":"Unigram","vocab":[]}})", "invalid tokenizer description: Unigram needs a vocabulary"},
      {R"({"normalizer":{"type":"Replace","pattern":{"Regex":"("},"content":""},)" + unigram + "}",
       "invalid tokenizer description: "},
      {"{", "invalid tokenizer description: "},
  };
  for (const auto& c : cases) {
    auto t = Tokenizer::from_json(c.description);
    ASSERT_FALSE(t.ok()) << c.description;
    EXPECT_EQ(t.error().substr(0, c.text.size()), c.text) << t.error();
  }
  EXPECT_FALSE(Tokenizer::from_file("/nonexistent/tokenizer.json").ok());
}

}  // namespace
}  // namespace zarp::model_runtime
