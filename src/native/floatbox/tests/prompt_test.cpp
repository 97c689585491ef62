// The prompt of each mode against its golden text (tests/golden, one file a
// mode and language, read as the agent receives it), and the limits and
// sections of the edge cases around them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "zarp/checkout/paths.h"
#include "zarp/floatbox/ask_request.h"

namespace zarp::floatbox {
namespace {

const std::filesystem::path kGolden = zarp::checkout::source_path(ZARP_FLOATBOX_GOLDEN);

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A question with everything a question can carry.
AskRequest full_request(const char* mode, const char* locale) {
  AskRequest r;
  r.id = "q";
  r.agent = "claude";
  r.prompt = "  What should I reply to Ana?  ";
  r.mode = mode;
  r.now = "2026-03-10 09:15 Tuesday";
  r.history = {{"system", "ignored"},
               {"user", "Who wrote this mail?"},
               {"assistant", "Ana Lima, about the launch review."},
               {"user", "   "}};
  r.image = PromptImage{"image/jpeg", "AA=="};
  r.image_kind = "screen";
  r.ocr = "  Launch review moved to Thursday 14:00  ";
  r.window = WindowContext{" Mail ", " Inbox — Ana Lima ", "Hi, can we move the launch review?\n"};
  r.selection = "  move the launch review  ";
  r.locale = locale;
  return r;
}

TEST(FloatBoxPrompt, EachModeMatchesItsGoldenText) {
  struct Case {
    const char* file;
    AskRequest request;
  };
  AskRequest recording = full_request("", "en");
  recording.image_kind = "recording";
  recording.frames = 6;
  AskRequest region = full_request("schedule", "en");
  region.image_kind = "region";
  const Case cases[] = {
      {"question-zh.txt", full_request("", "zh")},
      {"question-en.txt", recording},
      {"grammar-zh.txt", full_request("grammar", "zh")},
      {"grammar-en.txt", full_request("grammar", "en")},
      {"followup-zh.txt", full_request("followup", "zh")},
      {"followup-en.txt", full_request("followup", "en")},
      {"schedule-zh.txt", full_request("schedule", "zh-Hans")},
      {"schedule-en.txt", region},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result<std::string> prompt = floatbox_prompt(c.request);
    ASSERT_TRUE(prompt.ok()) << prompt.error();
    if (::getenv("ZARP_WRITE_GOLDEN") != nullptr) std::ofstream(kGolden / c.file, std::ios::binary) << *prompt;
    EXPECT_EQ(*prompt, read_text(kGolden / c.file));
  }
}

TEST(FloatBoxPrompt, EarlyFailuresAndLimits) {
  auto han = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "日";
    return text;
  };
  auto plain = [](std::string prompt) {
    AskRequest r;
    r.prompt = std::move(prompt);
    return r;
  };
  struct Case {
    const char* what;
    AskRequest request;
    std::string failure;  // empty: a prompt
  };
  AskRequest followup_system = plain("not used");
  followup_system.mode = "followup";
  followup_system.history = {{"system", "x"}, {"user", " \n "}, {"tool", "y"}};
  AskRequest schedule_no_time = plain("lunch");
  schedule_no_time.mode = "schedule";
  const Case cases[] = {
      {"8000 characters", plain(std::string(8000, 'x')), ""},
      {"8000 characters of three bytes each, trimmed", plain("\n" + han(8000) + " "), ""},
      {"8001 of them", plain(han(8001)), "问题太长"},
      {"8001 characters", plain(std::string(8001, 'x')), "问题太长"},
      {"white space only", plain(" \t\n"), "没有要发送的内容"},
      {"follow-up with no usable turn", followup_system, "没有可以接着问的对话"},
      {"schedule without a time", schedule_no_time, "缺少当前时间"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::string> prompt = floatbox_prompt(c.request);
    if (c.failure.empty()) {
      EXPECT_TRUE(prompt.ok()) << prompt.error();
    } else {
      ASSERT_FALSE(prompt.ok());
      EXPECT_EQ(prompt.error(), c.failure);
    }
  }
}

TEST(FloatBoxPrompt, TheConversationKeepsTheLastSixUsableTurnsEachCut) {
  std::vector<Turn> turns;
  for (int i = 1; i <= 7; ++i) turns.push_back({i % 2 ? "user" : "assistant", "turn " + std::to_string(i)});
  EXPECT_EQ(conversation_block(turns, true),
            "[Earlier in this conversation]\nAssistant: turn 2\n\nUser: turn 3\n\nAssistant: turn 4\n\n"
            "User: turn 5\n\nAssistant: turn 6\n\nUser: turn 7");
  const std::string long_text = std::string(4000, 'a') + "b";
  EXPECT_EQ(conversation_block({{"user", long_text}}, false), "[之前的对话]\n用户: " + std::string(4000, 'a') + "…");
  EXPECT_EQ(conversation_block({{"user", " padded "}}, true), "[Earlier in this conversation]\nUser:  padded ");
  EXPECT_EQ(conversation_block({{"system", "x"}}, true), std::nullopt);
}

TEST(FloatBoxPrompt, SectionsAppearOnlyWhenTheyHoldSomething) {
  auto with = [](auto change) {
    AskRequest r;
    r.prompt = "Q";
    r.locale = "en";
    change(r);
    return floatbox_prompt(r).value();
  };
  const std::string head =
      "You are the screen assistant in Zarp Calendar. The user asks from a floating box, sometimes with a screenshot "
      "of their current screen and the text recognized in it. Answer directly and briefly, in the user's language. "
      "Do not edit files or run commands.\n\n";
  struct Case {
    const char* what;
    std::string prompt;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing but the question", with([](AskRequest&) {}), head + "[Question]\nQ"},
      {"a window with only an app", with([](AskRequest& r) {
         r.window = WindowContext{"Mail", " ", "\n"};
       }),
       head + "[Question]\nQ"},
      {"a window with only a title", with([](AskRequest& r) {
         r.window = WindowContext{"", "Inbox", ""};
       }),
       head + "[The window the user is looking at: Inbox]\n\n\n[Question]\nQ"},
      {"a window text cut at 6000", with([](AskRequest& r) {
         r.window = WindowContext{"", "", std::string(6001, 'w')};
       }),
       head + "[The window the user is looking at: ]\n" + std::string(6000, 'w') + "…\n\n[Question]\nQ"},
      {"recording without an image", with([](AskRequest& r) { r.image_kind = "recording"; }), head + "[Question]\nQ"},
      {"a recording of 0 frames", with([](AskRequest& r) {
         r.image = PromptImage{"image/jpeg", ""};
         r.image_kind = "recording";
       }),
       head +
           "[A screen recording is attached as 0 frames in one image, in time order left to right, top to bottom.]\n\n"
           "[Question]\nQ"},
      {"an OCR of white space", with([](AskRequest& r) { r.ocr = " \n "; }), head + "[Question]\nQ"},
      {"a selection cut at 4000", with([](AskRequest& r) { r.selection = " " + std::string(4001, 's') + " "; }),
       head + "[Text the user selected]\n" + std::string(4000, 's') + "…\n\n[Question]\nQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.prompt, c.expected);
  }

  // The schedule's time, two blanks included, stands where the text has it.
  AskRequest schedule;
  schedule.prompt = "Q";
  schedule.mode = "schedule";
  schedule.now = "  ";
  schedule.locale = "en";
  const std::string prompt = floatbox_prompt(schedule).value();
  EXPECT_NE(prompt.find("It is now   . Reply"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("At most 20 items"), std::string::npos) << prompt;
  EXPECT_TRUE(prompt.ends_with("\n\n[What to look for]\nQ")) << prompt;
}

}  // namespace
}  // namespace zarp::floatbox
