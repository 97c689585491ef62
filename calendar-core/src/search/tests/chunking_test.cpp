/*
 * Checks whitespace collapsing, cutting and packing, fingerprints and the request checks through
 * the public functions. Helpers reduce an item to its chunk texts or to the character count of
 * each line, so table cases can state sizes instead of long texts. Two hashes and the JSON answers
 * are written out as literals, so a change to the hashed bytes or to the answer's layout fails
 * here.
 */
#include "zarp/calendar/search/chunking.h"

#include <gtest/gtest.h>

#include "zarp/base/json_read.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar {
namespace {

// Counts code points by stepping over whole UTF-8 sequences: 350 ideographs of three bytes count
// as 350, not 1,050.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) pos += decode_utf8_at(text, pos).length;
  return n;
}

std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::vector<std::string> texts(const SearchItem& item) {
  std::vector<std::string> out;
  for (const auto& chunk : chunk_search_items(item)) out.push_back(chunk.text);
  return out;
}

// Character counts of the lines of each chunk, for cutting cases.
std::vector<std::vector<size_t>> line_lengths(const SearchItem& item) {
  std::vector<std::vector<size_t>> out;
  for (const auto& text : texts(item)) {
    std::vector<size_t> lines;
    size_t start = 0;
    // Each round takes one line up to its line feed. The text after the last one is added below,
    // so a chunk without a line feed still gives one length.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(char_count(text.substr(start, nl - start)));
    lines.push_back(char_count(text.substr(start)));
    out.push_back(lines);
  }
  return out;
}

TEST(Chunking, CollapseWhitespace) {
  EXPECT_EQ(collapse_whitespace("  a \n\t b  "), "a b");
  // U+3000 and U+00A0 form one run and become one space, while the DEL at the end is dropped as a
  // trailing separator.
  EXPECT_EQ(collapse_whitespace("x\u3000\u00a0y\x01z\x7f"), "x y z");
  // The literal is split because a hex escape takes in all hex digits that follow, so the b after
  // \x85 would become part of it.
  EXPECT_EQ(collapse_whitespace("a\xc2\x85"
                                "b\xc2\x9f"
                                "c"),
            "a b c");  // U+0085 and U+009F are separators too
  EXPECT_EQ(collapse_whitespace("\t\r\n \x02"), "");
  EXPECT_EQ(collapse_whitespace("中\u200b文"), "中\u200b文");  // a zero width space is no separator
}

TEST(Chunking, TitlesAndSmallItems) {
  struct Case {
    const char* name;
    SearchItem item;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"blank title, no blocks", {"note", "n1", " \t ", {}}, {}},
      {"title only", {"note", "n1", "Word", {}}, {"Word"}},
      {"blocks only", {"task", "t1", "", {"body"}}, {"body"}},
      {"title and block collapsed", {"note", "n1", "  Alpha\n\tBeta  ", {"one   two"}}, {"Alpha Beta\none two"}},
      {"blank blocks are skipped", {"daily", "d1", "T", {" ", "\x01\x02", "x"}}, {"T\nx"}},
      {"title cut to 80 characters, the space at the cut stays",
       {"note", "n1", repeat("标", 79) + " tail", {}},
       {repeat("标", 79) + " "}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.item), c.texts) << c.name;
}

TEST(Chunking, CuttingAndPacking) {
  const std::string a200 = repeat("a", 200);
  // The stop at index 100 would keep only 101 characters. The space is at index 400, so 401 are
  // cut off, 400 remain after trimming, and 199 are left over.
  std::string stop_at_100 = repeat("b", 100) + "." + repeat("c", 299) + " " + repeat("d", 199);  // 600 characters
  // The stop at index 319 keeps exactly 320 characters, the smallest allowed cut, which leaves 80
  // + 1 + 199 = 280.
  std::string stop_at_319 = repeat("e", 319) + "." + repeat("f", 80) + " " + repeat("g", 199);
  // The stop at index 350 gives a piece of 351 characters. Counted in bytes, the window would end
  // long before it.
  std::string cjk = repeat("文", 350) + "。" + repeat("字", 249);
  // Cutting at the space would keep 101 characters, so the window is cut at 480 and 220 of the 700
  // remain.
  std::string early_space = repeat("h", 100) + " " + repeat("i", 599);
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::vector<size_t>> lines;  // per chunk, the character count of each line (title "T" first)
  };
  // The title line comes on top of the 480 body characters. In the last case the 20 characters
  // left of the first block and the 5 of the second make 26 with their line feed and share a
  // chunk.
  const Case cases[] = {
      {"three blocks of 200: two share a chunk", {a200, a200, a200}, {{1, 200, 200}, {1, 200}}},
      {"1,000 characters without a cut point", {repeat("x", 1000)}, {{1, 480}, {1, 480}, {1, 40}}},
      {"480 characters are one piece", {repeat("x", 480)}, {{1, 480}}},
      {"a full stop before 319 loses to the last space", {stop_at_100}, {{1, 400}, {1, 199}}},
      {"a full stop at 319 wins over a later space", {stop_at_319}, {{1, 320}, {1, 280}}},
      {"ideographic full stop", {cjk}, {{1, 351}, {1, 249}}},
      {"a space before 319 is no cut point", {early_space}, {{1, 480}, {1, 220}}},
      {"pieces of different blocks share a chunk", {repeat("y", 500), "short"}, {{1, 480}, {1, 20, 5}}},
  };
  for (const auto& c : cases) {
    SearchItem item{"note", "n1", "T", c.blocks};
    EXPECT_EQ(line_lengths(item), c.lines) << c.name;
  }
}

TEST(Chunking, CutSkipsTheSpaceRunAndTrimsPieces) {
  // After collapsing, a space stands at 400; the cut takes 401 characters and
  // the next piece starts after the space.
  std::string block = repeat("p", 400) + " " + repeat("q", 199);
  // With an empty title the chunk texts are the bare bodies, so they can be compared directly.
  auto chunks = chunk_search_items(SearchItem{"note", "n", "", {block}});
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].text, repeat("p", 400));
  EXPECT_EQ(chunks[1].text, repeat("q", 199));
}

TEST(Chunking, FingerprintsAreStableAndFollowTheText) {
  SearchItem item{"daily", "2026-03-09", "Weekly review", {"Plan the sprint."}};
  auto first = chunk_search_items(item);
  ASSERT_EQ(first.size(), 1u);
  // SHA-256 of "chunk-v1\nWeekly review\nPlan the sprint." (python3 hashlib).
  EXPECT_EQ(first[0].hash, "39536da84cb711d242e490fe3cb57953a039e4346b23141a46151b83b3a4d27c");
  EXPECT_EQ(dump_json(search_chunk_json(first[0])),
            R"({"kind":"daily","itemId":"2026-03-09","index":0,"text":"Weekly review\nPlan the sprint.",)"
            R"("hash":"39536da84cb711d242e490fe3cb57953a039e4346b23141a46151b83b3a4d27c"})");

  // The first two chunks hold the same title and 480 equal letters, hence the same hash; only
  // their index tells them apart.
  SearchItem long_item{"note", "n", "Title", {repeat("z", 1000)}};
  auto a = chunk_search_items(long_item);
  auto b = chunk_search_items(long_item);
  ASSERT_EQ(a.size(), 3u);
  // Titles do not affect where the body is cut, so the changed item also has three chunks and can
  // be compared index by index.
  long_item.title = "Titlf";
  auto changed = chunk_search_items(long_item);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].index, i);
    EXPECT_EQ(a[i].hash, b[i].hash);
    EXPECT_NE(a[i].hash, changed[i].hash) << "a title change reaches every chunk";
  }
}

TEST(Chunking, ExportedRequestChecks) {
  // Folds the outcomes into one string: "read" when the JSON cannot be read, the error text when a
  // check fails, and the dumped answer otherwise.
  auto run = [](std::string_view request) -> std::string {
    auto items = read_json_text<std::vector<SearchItem>>(request, chunk_request_from_json, ReadFailurePosition::none);
    if (!items.ok()) return "read";
    auto answer = chunk_search_request(*items);
    return answer.ok() ? dump_json(*answer) : answer.error();
  };
  EXPECT_EQ(run(R"({"items":[]})"), "[]");
  // The second item has neither title nor blocks. It passes the checks and adds no chunk.
  EXPECT_EQ(run(R"({"items":[{"kind":"task","id":"t","title":"A","blocks":["b"]},{"kind":"note","id":"n"}]})"),
            R"([{"kind":"task","itemId":"t","index":0,"text":"A\nb","hash":")"
            R"(609ace4a0a435e0a2647de1d60d8c73a3cf96141b18a2a0769fe891a79807068"}])");
  // Kinds are compared with case. The last request begins with a valid item to show that one bad
  // item rejects the whole list.
  for (const char* bad :
       {R"({"items":[{"kind":"Task","id":"t"}]})", R"({"items":[{"kind":"event","id":"t"}]})",
        R"({"items":[{"kind":"note","id":""}]})", R"({"items":[{"kind":"note","id":"ok"},{"kind":"note","id":""}]})"})
    EXPECT_EQ(run(bad), "Invalid search item") << bad;
  // A missing title or block list is accepted, but an explicit null is not, and neither is a
  // repeated key.
  EXPECT_EQ(run(R"({"items":[{"kind":"note","id":"n","title":null}]})"), "read");
  EXPECT_EQ(run(R"({"items":[{"kind":"note","id":"n","blocks":null}]})"), "read");
  EXPECT_EQ(run(R"({"items":[{"kind":"note","id":"n","id":"m"}]})"), "read");

  // The limit is inclusive: 100,001 items fail and 100,000 pass. The items are empty, so the
  // passing call builds no chunks.
  std::vector<SearchItem> too_many(kMaxSearchItems + 1, SearchItem{"note", "n", "", {}});
  EXPECT_EQ(chunk_search_request(too_many).error(), "Too many search items");
  too_many.pop_back();
  EXPECT_TRUE(chunk_search_request(too_many).ok());
}

}  // namespace
}  // namespace zarp::calendar
