#include "agents/transcripts/tool_result_line.h"

#include <cstring>

namespace zarp::native_island {

namespace {

// A reading of one JSON line's structure without building it: members'
// names and the spans of their values, correct on valid JSON.
class LineSkim {
 public:
  explicit LineSkim(std::string_view line) : s_(line) {}

  bool onlyToolResults() {
    std::string_view type, message;
    if (!members(0, [&](std::string_view name, size_t at, size_t end) {
          if (name == "type") type = s_.substr(at, end - at);
          else if (name == "message") message = s_.substr(at, end - at);
          return true;
        }))
      return false;
    if (type != "\"user\"" || message.empty() || message.front() != '{') return false;
    std::string_view content;
    LineSkim inner(message);
    if (!inner.members(0, [&](std::string_view name, size_t at, size_t end) {
          if (name == "content") content = message.substr(at, end - at);
          return true;
        }))
      return false;
    if (content.empty() || content.front() != '[') return false;
    LineSkim list(content);
    return list.elements([&](std::string_view block) {
      if (block.empty() || block.front() != '{') return false;
      std::string_view kind;
      LineSkim object(block);
      if (!object.members(0, [&](std::string_view name, size_t at, size_t end) {
            if (name == "type") kind = block.substr(at, end - at);
            return true;
          }))
        return false;
      if (kind.find('\\') != std::string_view::npos) return false;
      return kind != "\"text\"" && kind != "\"tool_use\"";
    });
  }

 private:
  std::string_view s_;

  size_t space(size_t i) const {
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r' || s_[i] == '\n')) ++i;
    return i;
  }
  // Past the string whose quote is at `i`; npos when it does not end.
  size_t string(size_t i) const {
    for (size_t at = i + 1;;) {
      const size_t quote = s_.find('"', at);
      if (quote == std::string_view::npos) return quote;
      size_t slashes = 0;
      while (quote - slashes > i + 1 && s_[quote - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 0) return quote + 1;
      at = quote + 1;
    }
  }
  // Past the value that starts at `i`; npos when it does not end.
  size_t value(size_t i) const {
    if (i >= s_.size()) return std::string_view::npos;
    if (s_[i] == '"') return string(i);
    if (s_[i] != '{' && s_[i] != '[') {
      while (i < s_.size() && !std::strchr(",]} \t\r\n", s_[i])) ++i;
      return i;
    }
    int depth = 0;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '"') {
        i = string(i);
        if (i == std::string_view::npos) return i;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return std::string_view::npos;
  }
  // Each member of the object at `i` in order (a later one of the same
  // name wins, as in the parse); false for a name with an escape or a
  // broken object.
  template <typename Visit>
  bool members(size_t i, Visit visit) const {
    i = space(i);
    if (i >= s_.size() || s_[i] != '{') return false;
    i = space(i + 1);
    if (i < s_.size() && s_[i] == '}') return true;
    while (i < s_.size() && s_[i] == '"') {
      const size_t nameEnd = string(i);
      if (nameEnd == std::string_view::npos) return false;
      const std::string_view name = s_.substr(i + 1, nameEnd - i - 2);
      if (name.find('\\') != std::string_view::npos) return false;
      i = space(nameEnd);
      if (i >= s_.size() || s_[i] != ':') return false;
      const size_t at = space(i + 1), end = value(at);
      if (end == std::string_view::npos || !visit(name, at, end)) return false;
      i = space(end);
      if (i < s_.size() && s_[i] == '}') return true;
      if (i >= s_.size() || s_[i] != ',') return false;
      i = space(i + 1);
    }
    return false;
  }
  // Each element of the list that starts the text; false when one is
  // refused or the list is broken.
  template <typename Visit>
  bool elements(Visit visit) const {
    size_t i = space(0);
    if (i >= s_.size() || s_[i] != '[') return false;
    i = space(i + 1);
    if (i < s_.size() && s_[i] == ']') return true;
    while (i < s_.size()) {
      const size_t end = value(i);
      if (end == std::string_view::npos || !visit(s_.substr(i, end - i))) return false;
      i = space(end);
      if (i < s_.size() && s_[i] == ']') return true;
      if (i >= s_.size() || s_[i] != ',') return false;
      i = space(i + 1);
    }
    return false;
  }
};

}  // namespace

bool isOnlyToolResults(std::string_view line) { return LineSkim(line).onlyToolResults(); }

}  // namespace zarp::native_island
