/*
 * Reads the two clipboard file-list formats into encoded local file URLs, and builds from such
 * URLs the forms a copy offers. Both readers go through one line splitter and differ only in
 * whether the first line is a verb to pass over. The URLs they return are what the path text and
 * the offered list take in, so parsing and offering share one form.
 */
#include "clipboard/clip_file_list.h"

#include <QString>
#include <QUrl>

#include <utility>

namespace zarp::clip {

namespace {

std::vector<std::string> local_urls(std::string_view list, bool skip_first_line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  bool first = true;
  // The bound is inclusive so that the end of the text closes a last line without a newline; `at`
  // then becomes size + 1 and the loop stops. An empty list is one empty line and gives nothing.
  while (at <= list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // The exchange must stand before `skip_first_line`, so the flag falls on the first line in
    // either mode.
    if (std::exchange(first, false) && skip_first_line) continue;
    if (line.empty() || line.front() == '#') continue;
    const QUrl url(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile()) out.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  }
  return out;
}

}  // namespace

std::vector<std::string> file_urls_of_uri_list(std::string_view list) { return local_urls(list, false); }

std::vector<std::string> file_urls_of_gnome_files(std::string_view list) {
  const bool known = list.starts_with("copy\n") || list.starts_with("cut\n") || list == "copy" || list == "cut";
  return known ? local_urls(list, true) : std::vector<std::string>{};
}

std::string file_paths_text(const std::vector<std::string>& urls) {
  std::string out;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) out += '\n';
    out += QUrl(QString::fromStdString(urls[i])).toLocalFile().toStdString();
  }
  return out;
}

std::vector<Representation> file_list_reps(const std::vector<std::string>& urls,
                                           const std::optional<std::string>& text) {
  // The verb has no newline of its own; each URL brings one in front, so the GNOME form ends
  // without a trailing newline.
  std::string uri_list, gnome = "copy";
  for (const std::string& url : urls) {
    uri_list += url + "\r\n";
    gnome += "\n" + url;
  }
  return {{kUriListType, uri_list},
          {kGnomeFilesType, gnome},
          {kPlainType, text && !text->empty() ? *text : file_paths_text(urls)}};
}

}  // namespace zarp::clip
