#include "zarp/usage/page_query.h"

#include <algorithm>

#include "zarp/calendar/text/url.h"

namespace zarp::usage {

namespace {

constexpr std::string_view kErrorLine = "<error>";
constexpr std::string_view kPrivateLine = "<private>";
constexpr const char* kNoReader = "no page reader on this system";

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

PageAnswer page_answer_from_line(std::string_view line) {
  const std::string_view text = trimmed(line);
  if (text == kPrivateLine) return {PageAnswer::Kind::private_window, ""};
  PageAnswer answer{PageAnswer::Kind::site, ""};
  const auto url = calendar::parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host || url->host->empty()) return answer;
  std::string host = *url->host;
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  answer.site = std::move(host);
  return answer;
}

PageQuery::PageQuery(PageReaderStart start, std::chrono::milliseconds wait) : start_(std::move(start)), wait_(wait) {}

PageQuery::~PageQuery() { stop_reader(); }

void PageQuery::stop_reader() {
  if (reader_ && reader_->stop) reader_->stop();
  reader_.reset();
}

void PageQuery::back_off(std::int64_t now) {
  backoff_ms_ = std::min(std::max(backoff_ms_ * 2, kFirstBackoffMs), kLongestBackoffMs);
  next_query_at_ = now + backoff_ms_;
}

PageAnswer PageQuery::ask(std::string_view kind, const std::string& bundle) {
  const PageAnswer failed{};
  if (!reader_) {
    Result<PageReader> started = start_ ? start_() : Result<PageReader>(fail(kNoReader));
    if (!started) return failed;
    reader_ = std::move(started).value();
  }
  if (!reader_->send(std::string(kind) + " " + bundle).ok()) {
    stop_reader();
    return failed;
  }
  std::optional<std::string> line = reader_->receive(wait_);
  if (!line) {
    stop_reader();  // silent or gone: the next query starts a new one
    return failed;
  }
  if (*line == kErrorLine) return failed;  // the reader itself is fine
  return page_answer_from_line(*line);
}

PageAnswer PageQuery::front_page(std::string_view kind, const std::string& bundle, const std::string& title,
                                 std::int64_t now) {
  if (now < next_query_at_) return {};
  if (cache_ && cache_->bundle == bundle && cache_->title == title &&
      cache_->answer.kind != PageAnswer::Kind::no_answer && now - cache_->at <= kPageCacheMs)
    return cache_->answer;
  PageAnswer answer = ask(kind, bundle);
  cache_ = Cached{bundle, title, answer, now};
  if (answer.kind == PageAnswer::Kind::no_answer) back_off(now);
  else backoff_ms_ = 0;
  return answer;
}

Result<PageReader> no_page_reader() { return fail(kNoReader); }

}  // namespace zarp::usage
