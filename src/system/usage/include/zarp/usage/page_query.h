// Asking a browser for the address of its front page. A page reader is one
// long-running helper process: the tracker writes a line "<kind> <bundle>"
// and reads one answer line (the address, an empty line, "<private>" or
// "<error>"). Answers are kept for 3 s per bundle and window title; failures
// back off from 15 s up to 5 minutes. This system has no page reader (the
// browsers offer no scripting interface for it), so the program's queries all
// end as "no answer"; the protocol stays here for readers that can be added.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"

namespace zarp::usage {

struct PageAnswer {
  enum class Kind { no_answer, private_window, site };
  Kind kind = Kind::no_answer;
  std::string site;  // for `site`: the host without a leading "www.", or empty
  bool operator==(const PageAnswer&) const = default;
};

// One running page reader.
struct PageReader {
  std::function<Status(const std::string& line)> send;  // the line without its line feed
  // The next answer line, waiting at most `wait`; none when nothing came in
  // time or the reader's output closed.
  std::function<std::optional<std::string>(std::chrono::milliseconds wait)> receive;
  std::function<void()> stop;  // kill, wait and close
};
using PageReaderStart = std::function<Result<PageReader>()>;

inline constexpr std::int64_t kPageCacheMs = 2'999;
inline constexpr std::int64_t kFirstBackoffMs = 15'000;
inline constexpr std::int64_t kLongestBackoffMs = 300'000;

// An answer line other than "<error>": "<private>", or an http(s) address
// whose host (one leading "www." removed) is the site; anything else is an
// empty site.
PageAnswer page_answer_from_line(std::string_view line);

class PageQuery {
 public:
  explicit PageQuery(PageReaderStart start, std::chrono::milliseconds wait = std::chrono::milliseconds(500));
  ~PageQuery();
  PageQuery(const PageQuery&) = delete;
  PageQuery& operator=(const PageQuery&) = delete;

  // The front page of the browser `bundle` whose window shows `title`, at
  // `now` (ms): from the cache, from the reader, or no answer while backing off.
  PageAnswer front_page(std::string_view kind, const std::string& bundle, const std::string& title, std::int64_t now);
  std::int64_t backoff_ms() const { return backoff_ms_; }
  bool reader_running() const { return reader_.has_value(); }
  void stop_reader();

 private:
  struct Cached {
    std::string bundle, title;
    PageAnswer answer;
    std::int64_t at = 0;
  };
  PageAnswer ask(std::string_view kind, const std::string& bundle);
  void back_off(std::int64_t now);

  PageReaderStart start_;
  std::chrono::milliseconds wait_;
  std::optional<PageReader> reader_;
  std::optional<Cached> cache_;
  std::int64_t backoff_ms_ = 0;
  std::int64_t next_query_at_ = 0;
};

// The program's reader start: there is none on this system.
Result<PageReader> no_page_reader();

}  // namespace zarp::usage
