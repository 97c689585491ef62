// The root font stack pruned to this machine's fonts (font_stack.h), worked
// out on a thread of its own while GTK and WebKit start, and handed to the
// application's pages as a user style sheet that sets the custom property the
// root's font-family reads first. A page without it (a browser on the
// development server, the front end's unit tests) falls back to the whole
// stack and shows the same fonts.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace zarp::shell {

class FontStackAhead {
 public:
  FontStackAhead() = default;
  FontStackAhead(const FontStackAhead&) = delete;
  FontStackAhead& operator=(const FontStackAhead&) = delete;
  ~FontStackAhead();  // waits for the lookups

  // Starts the lookups for `stack` (CSS). Main thread, GTK initialised: GTK's
  // font name, which WebKit uses for system-ui, is read here. Once per object.
  void start(std::string_view stack);

  // ":root { <property>: <pruned stack>; }" once the lookups are done,
  // waiting at most `limit` for them; nothing when they have not ended by
  // then (the pages keep the whole stack) or were never started.
  std::optional<std::string> style_sheet(std::chrono::milliseconds limit) const;

 private:
  std::shared_future<std::string> pruned_;
};

}  // namespace zarp::shell
