// The stored body of an Apple Note (gzip around a protocol-buffers message)
// as Markdown: the note's lines rebuilt from its text and attribute runs,
// then headings, lists, checklists, quotes, code blocks, bold, italic,
// strikethrough and web links. Attachments are rendered by the caller's
// renderer and put where their U+FFFC stood. Text is not escaped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::apple_notes {

namespace errors {
inline constexpr const char* kInflateFailed = "解压失败：";  // followed by zlib's text
inline constexpr const char* kNoDocument = "缺少文档";
inline constexpr const char* kNoNote = "缺少正文";
inline constexpr const char* kBadText = "正文编码无效";
}  // namespace errors

inline constexpr std::size_t kMaxInflatedBytes = 67'108'864;

// The front end's placeholder words for what is not imported.
struct Labels {
  std::string table;
  std::string drawing;
  std::string attachment;
};

// What an attachment becomes in the text.
struct RenderedAttachment {
  enum class Kind { image, inline_text, placeholder, table } kind = Kind::placeholder;
  std::string content;  // data URI, text, label, or the table block
};
// (attachment identifier, type identifier) -> its rendering.
using AttachmentRenderer = std::function<RenderedAttachment(const std::string& id, const std::string& uti)>;

enum class Checklist { none, open, done };

struct InlineSpan {
  std::optional<std::string> link;
  int emphasis = 0;  // 1 bold, 2 italic, 3 both
  bool strikethrough = false;
  std::string text;
};

struct NoteLine {
  std::int64_t style = -1;
  std::int64_t indent = 0;
  Checklist checklist = Checklist::none;
  bool quote = false;
  std::vector<InlineSpan> spans;
};

// A body starting with 1F 8B inflated (at most 64 MiB kept), any other as it is.
Result<std::string> gunzip_note_data(std::string_view body);

// The lines of a note message (text field 2, runs field 5).
std::vector<NoteLine> render_note_lines(std::string_view note, const AttachmentRenderer& render);

// A line's spans as inline Markdown.
std::string render_spans(const std::vector<InlineSpan>& spans);

// The whole conversion; fails with the texts above.
Result<std::string> note_body_to_markdown(std::string_view body, std::string_view title,
                                          const AttachmentRenderer& render);

// How a rendered attachment is written into the text.
std::string attachment_text(const RenderedAttachment& rendered);

}  // namespace zarp::apple_notes
