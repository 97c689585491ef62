/*
 * Tests how texts become vectors, and what must hold before a model is loaded. mean_pool_normalize
 * is checked alone with small hand-made numbers. The other tests load a tiny model that the
 * fixture installs together with a matching ModelSource, then either compare vectors of related
 * texts or damage the files and load again.
 */
#include "zarp/semantic_search/embedder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "semantic_fixture.h"
#include "zarp/base/crypto.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {
namespace {

using testing::install_tiny_model;
using testing::RuntimeFixture;

float norm(const std::vector<float>& v) {
  float squares = 0;
  for (float x : v) squares += x * x;
  return std::sqrt(squares);
}

void expect_near(const std::vector<float>& a, const std::vector<float>& b) {
  // ASSERT leaves only this helper, not the calling test, but it keeps the loop from reading past
  // the shorter vector.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

std::string words(const char* word, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(word);
  return out;
}

TEST(MeanPool, AveragesTheRealTokensAndScalesToUnitLength) {
  // Two rows of three positions, hidden size 2.
  const std::vector<float> output = {3, 0, 0, 4, 100, 100,  // row 0: the padding (mask 0) is left out
                                     0, 0, 0, 0, 0,   0};   // row 1: all zeros stay zero
  const std::vector<std::vector<int64_t>> masks = {{1, 1, 0}, {1, 1, 1}};
  const auto vectors = mean_pool_normalize(output, 2, masks, 3, 0, 2);
  ASSERT_EQ(vectors.size(), 2u);
  // The two real tokens add up to (3, 4), their mean is (1.5, 2) with length 2.5, and dividing
  // gives (0.6, 0.8).
  expect_near(vectors[0], {0.6f, 0.8f});
  // A zero vector has length 0 and must not be divided by it, or the result would be NaN.
  expect_near(vectors[1], {0.0f, 0.0f});
  // Only a mask value of exactly 1 counts; a row without one divides by 1.
  const auto odd = mean_pool_normalize({2, 0, 5, 5}, 2, {{1, 2}}, 2, 0, 1);
  // Only the first position, (2, 0), counts. If the mask value 2 counted too, the 5s would turn
  // the vector.
  expect_near(odd[0], {1.0f, 0.0f});
}

class TinyEmbedder : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = install_tiny_model(f_.model_folder());
    auto loaded = Embedder::load(f_.model_folder(), source_);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    embedder_.emplace(std::move(loaded).value());
  }
  std::vector<std::vector<float>> embed(const std::vector<std::string>& texts) {
    auto vectors = embedder_->embed(texts);
    // ASSERT needs a function that returns void, so a failure is recorded here and an empty list
    // is returned.
    EXPECT_TRUE(vectors.ok()) << vectors.error();
    return vectors.ok() ? *vectors : std::vector<std::vector<float>>{};
  }

  RuntimeFixture f_;
  ModelSource source_;
  std::optional<Embedder> embedder_;
};

TEST_F(TinyEmbedder, VectorsAreUnitLengthAndPaddingDoesNotChangeThem) {
  EXPECT_TRUE(embed({}).empty());
  const auto alone = embed({"the meeting"});
  // In the batch the short text is padded to the longer one's length, while alone it has no
  // padding. Equal vectors show that the padding has no influence.
  const auto batch = embed({"the meeting", "the meeting is urgent 会议很急 and calm"});
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].size(), 8u);  // the tiny model's hidden size
  EXPECT_NEAR(norm(batch[0]), 1.0f, 1e-5f);
  EXPECT_NEAR(norm(batch[1]), 1.0f, 1e-5f);
  expect_near(batch[0], alone[0]);
}

TEST_F(TinyEmbedder, TextsAreCutAt512Tokens) {
  // Each "the" is one token; with the two special tokens 510 of them fill 512.
  const auto vectors = embed({words("the", 600), words("the", 510), words("the", 400)});
  expect_near(vectors[0], vectors[1]);
  // Without this check, a model that ignores the number of words would pass the comparison above.
  EXPECT_GT(std::abs(vectors[1][0] - vectors[2][0]) + std::abs(vectors[1][1] - vectors[2][1]), 0.0f);
}

TEST_F(TinyEmbedder, FilesAreCheckedBeforeAnythingLoads) {
  { std::ofstream(f_.model_folder() / "tokenizer.json", std::ios::app) << " "; }
  auto replaced = Embedder::load(f_.model_folder(), source_);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error(), "SEMANTIC_MODEL_INVALID: tokenizer.json");

  std::filesystem::remove(f_.model_folder() / "model.onnx");
  // The tokenizer is still damaged, but model.onnx is named, so it is checked first.
  EXPECT_EQ(Embedder::load(f_.model_folder(), source_).error(), "SEMANTIC_MODEL_INVALID: model.onnx");

  ModelSource unconfigured = source_;
  unconfigured.files[0].sha256.clear();
  // Both files are unusable by now, yet the missing digest is what gets reported: it is looked at
  // before the files.
  EXPECT_EQ(Embedder::load(f_.model_folder(), unconfigured).error(), errors::kModelUnconfigured);
}

TEST_F(TinyEmbedder, ATokenizerItCannotReadFailsTheLoad) {
  std::ofstream(f_.model_folder() / "tokenizer.json", std::ios::trunc) << R"({"model":{"type":"WordLevel"}})";
  ModelSource source = install_tiny_model(f_.model_folder() / "other");
  std::filesystem::copy_file(f_.model_folder() / "tokenizer.json", f_.model_folder() / "other" / "tokenizer.json",
                             std::filesystem::copy_options::overwrite_existing);
  // Size and digest are brought in line with the unreadable tokenizer. The file check then passes,
  // and the load fails at reading it.
  source.files[1].size = std::filesystem::file_size(f_.model_folder() / "other" / "tokenizer.json");
  source.files[1].sha256 = sha256_file_hex(f_.model_folder() / "other" / "tokenizer.json").value();
  auto loaded = Embedder::load(f_.model_folder() / "other", source);
  ASSERT_FALSE(loaded.ok());
  EXPECT_TRUE(loaded.error().starts_with("SEMANTIC_MODEL_LOAD: ")) << loaded.error();
}

}  // namespace
}  // namespace zarp::semantic_search
