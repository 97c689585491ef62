// The dictation request's checks and the handling of the native answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "zarp/speech/chat_speech.h"

namespace zarp::speech {
namespace {

TEST(ChatSpeechRequest, ChecksActionLimitsAndNulInOrder) {
  struct Case {
    SpeechRequest request;
    std::string_view error;  // empty: accepted
  };
  const std::string nul("a\0b", 3);
  for (const Case& c : std::vector<Case>{
           {{"start", std::string(128, 's'), "zh-CN"}, ""},
           {{"status", "s", ""}, ""},
           {{"pause", "s", ""}, errors::kInvalidRequest},
           {{"start", std::string(129, 's'), ""}, errors::kInvalidRequest},
           // 43 three-byte characters: fewer than 129 characters, 129 bytes.
           {{"stop", std::string(43 * 3, '\xe4'), ""}, errors::kInvalidRequest},
           {{"start", "s", std::string(65, 'l')}, errors::kInvalidRequest},
           {{"start", "s", std::string(64, 'l')}, ""},
           {{"cancel", nul, nul}, errors::kInvalidSession},
           {{"cancel", "s", nul}, errors::kInvalidLocale},
       }) {
    const Status checked = check_speech_request(c.request);
    if (c.error.empty()) EXPECT_TRUE(checked.ok()) << c.request.action << " " << c.request.session.size();
    else EXPECT_EQ(checked.error(), c.error) << c.request.action << " " << c.request.session.size();
  }
}

int released = 0;
const char* answer = nullptr;
std::string seen;

char* native_speech(const char* command, const char* session, const char* locale) {
  seen = std::string(command) + "|" + session + "|" + locale;
  if (answer == nullptr) return nullptr;
  char* copy = static_cast<char*>(std::malloc(std::strlen(answer) + 1));
  std::strcpy(copy, answer);
  return copy;
}
void native_release(char* text) {
  ++released;
  std::free(text);
}

TEST(ChatSpeechRun, PassesTheAnswerOnAndAlwaysReleasesIt) {
  const SpeechNative native{native_speech, native_release};
  answer = R"({"session":"s","state":"error","text":"","error":"unavailable","level":0})";
  auto status = run_chat_speech(native, {"start", "s", "zh-CN"});
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(seen, "start|s|zh-CN");
  EXPECT_EQ((*status)["error"], "unavailable");
  EXPECT_EQ(released, 1);

  answer = "not json";
  EXPECT_FALSE(run_chat_speech(native, {"status", "s", ""}).ok());
  EXPECT_EQ(released, 2);

  answer = nullptr;
  EXPECT_EQ(run_chat_speech(native, {"status", "s", ""}).error(), errors::kNoResponse);
  EXPECT_EQ(released, 2);
}

}  // namespace
}  // namespace zarp::speech
