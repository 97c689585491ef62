#include "word_find.h"

#include <gtest/gtest.h>

#include <string>

namespace zarp::search_index::detail {
namespace {

// Each case against the string's own find, over texts long enough to take
// the sixteen-byte steps and their tail: the word at every place of a text
// of filler, and near misses (first and last byte right, a middle byte not).
TEST(HoldsWord, AgreesWithFindAtEveryPlace) {
  const std::string words[] = {"ab", "meeting", "q3 会议", "数据库", "aaaaab", "xyz", std::string(40, 'k') + "z"};
  for (const std::string& word : words) {
    for (std::size_t length = 0; length <= 70; ++length) {
      std::string filler(length, 'a');
      for (std::size_t place = 0; place + word.size() <= length; ++place) {
        std::string text = filler;
        text.replace(place, word.size(), word);
        EXPECT_TRUE(holds_word(text, word)) << word << " at " << place << " of " << length;
        std::string near = text;
        if (word.size() >= 3) {
          near[place + word.size() / 2] = '#';
          EXPECT_EQ(holds_word(near, word), near.find(word) != std::string::npos)
              << word << " broken at " << place << " of " << length;
        }
      }
      EXPECT_EQ(holds_word(filler, word), filler.find(word) != std::string::npos) << word << " in " << length;
    }
  }
}

TEST(HoldsWord, EdgeLengths) {
  struct Case {
    std::string text, word;
    bool held;
  } cases[] = {
      {"", "", true},
      {"abc", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"abc", "abc", true},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxb", "b", true},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "b", false},
      // The word's last byte found sixteen places later than a first byte.
      {"mxxxxxxxxxxxxxxxxgxxxxxxxxxxxxxxxxxxxxxxx", "meeting", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_word(c.text, c.word), c.held) << c.text << " / " << c.word;
}

}  // namespace
}  // namespace zarp::search_index::detail
