// The float box's own texts: instructions per mode, section labels and the
// failure texts of its questions. Chinese first, English second.
#pragma once

#include <string_view>

namespace zarp::floatbox::texts {

struct Pair {
  std::string_view chinese;
  std::string_view english;
};

// Instructions; in the schedule texts the first {} is the current time and
// the second the number of items asked for.
inline constexpr Pair kQuestionInstructions{
    R"zarp(你是 Zarp Calendar 的屏幕助手。用户从一个悬浮输入框提问，有时附带当前屏幕的截图和从截图里识别出的文字。直接、简洁地回答，用用户的语言。不要修改文件，也不要运行命令。)zarp",
    R"zarp(You are the screen assistant in Zarp Calendar. The user asks from a floating box, sometimes with a screenshot of their current screen and the text recognized in it. Answer directly and briefly, in the user's language. Do not edit files or run commands.)zarp"};
inline constexpr Pair kGrammarInstructions{
    R"zarp(改正下面这段文字里的语法、错别字、标点和用词错误。保留原意、语气、语言和换行，本来就对的地方不要改。只回复改好的文字：不要解释，不要加引号，不要用 Markdown。)zarp",
    R"zarp(Fix the grammar, spelling, punctuation and wording mistakes in the text below. Keep its meaning, tone, language and line breaks; change nothing that is already right. Reply with the corrected text only: no explanation, no quotes, no Markdown.)zarp"};
inline constexpr Pair kFollowUpInstructions{
    R"zarp(下面是用户和 Zarp Calendar 屏幕助手的对话。写出用户接下来最可能发的一句话，就是他会直接打出来的那句问题。必须紧接着这段对话，点名对话里具体的人、文件、报错、日程或数字。只写一行，用用户的语言，不超过 30 个字。不要重复已经问过或答过的内容，不要泛泛的（「详细说说」「还有别的吗」「再解释一下」）。如果没有把握用户会想问它，只回复 NONE。只回复这句问题或 NONE：不要解释，不要加引号。)zarp",
    R"zarp(Below is a conversation between the user and Zarp Calendar's screen assistant. Write the one question the user is most likely to send next, exactly as they would type it. It must follow directly from this conversation and name the concrete thing in it (the person, file, error, event or number). One line, in the user's language, at most 15 words. Never repeat what was already asked or answered, and never write a generic one ("Tell me more", "Anything else?", "Explain in detail"). If you are not confident the user would want to ask it, reply NONE. Reply with the question or NONE only: no explanation, no quotes.)zarp"};
inline constexpr Pair kScheduleInstructions{
    R"zarp(从下面的内容里找出日程和待办，用来加入用户的日历。现在是 {}。只回复一个 JSON 数组，不要解释，不要 Markdown 代码块。每项：{"kind":"event" 或 "task","title":"简短标题","date":"YYYY-MM-DD" 或 null,"start":"HH:MM" 或 null,"end":"HH:MM" 或 null,"location":"","notes":""}。定在某天的会议、约会、活动是 event，要做的事是 task。相对日期（明天、下周三）按现在换算。内容里没给的日期和时间不要编；event 必须有日期，task 可以没有。标题用内容本身的语言。最多 {} 项，什么都没有时回复 []。)zarp",
    R"zarp(Find the events and to-dos in the content below so they can be added to the user's calendar. It is now {}. Reply with only a JSON array, no explanation and no Markdown fence. Each item: {"kind":"event" or "task","title":"short title","date":"YYYY-MM-DD" or null,"start":"HH:MM" or null,"end":"HH:MM" or null,"location":"","notes":""}. Meetings, appointments and happenings at a set day are events; things to do are tasks. Resolve relative dates (tomorrow, next Wednesday) from now. Never invent a date or time the content does not give; an event needs a date, a task may have none. Titles in the content's language. At most {} items; reply [] when there are none.)zarp"};

inline constexpr Pair kEarlierTurnsHeader{"[之前的对话]", "[Earlier in this conversation]"};
inline constexpr Pair kUserLabel{"用户", "User"};
inline constexpr Pair kAssistantLabel{"助手", "Assistant"};
inline constexpr Pair kWindowLabel{"[用户正在看的窗口：", "[The window the user is looking at: "};
inline constexpr Pair kSelectionLabel{"[用户选中的文字]", "[Text the user selected]"};
inline constexpr Pair kScreenshotNote{"[已附上用户当前屏幕的截图。]",
                                      "[A screenshot of the user's screen is attached.]"};
inline constexpr Pair kRegionNote{"[已附上用户框选区域的截图。]",
                                  "[A screenshot of the region the user marked is attached.]"};
inline constexpr Pair kRecordingNote{
    "[已附上一段录屏：{} 帧画面拼在一张图里，按时间从左到右、从上到下排列。]",
    "[A screen recording is attached as {} frames in one image, in time order left to right, top to bottom.]"};
inline constexpr Pair kOcrLabel{"[屏幕上识别出的文字（OCR，可能有错字）]",
                                "[Text recognized on the screen (OCR, may contain errors)]"};
inline constexpr Pair kQuestionLabel{"[问题]", "[Question]"};
inline constexpr Pair kScheduleQuestionLabel{"[要找的内容]", "[What to look for]"};

// Early failures: Chinese whatever the language.
inline constexpr std::string_view kNoConversation = "没有可以接着问的对话";
inline constexpr std::string_view kNothingToSend = "没有要发送的内容";
inline constexpr std::string_view kQuestionTooLong = "问题太长";
inline constexpr std::string_view kNoCurrentTime = "缺少当前时间";

// Final answers that follow the language.
inline constexpr Pair kNoAnswer{"没有收到回答。", "No answer came back."};
inline constexpr Pair kTimedOut{"回答超时了。", "The answer timed out."};

}  // namespace zarp::floatbox::texts
