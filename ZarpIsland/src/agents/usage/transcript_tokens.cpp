#include "agents/usage/transcript_tokens.h"

#include <QFile>
#include <QHash>

#include "agents/transcripts/transcript_window.h"
#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp::native_island {

namespace {

// How much of a transcript is held at once while its tokens are counted.
constexpr qint64 kTokenReadPiece = 4 << 20;

long long count(const Json& usage, const char* key) {
  const auto it = usage.find(key);
  return it != usage.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// Sums saturate: no real transcript comes near the limit, and a forged one
// must not wrap around.
void add(long long& into, long long value) {
  if (__builtin_add_overflow(into, value, &into)) into = value > 0 ? LLONG_MAX : LLONG_MIN;
}

void add(AgentTokenUsage& into, const AgentTokenUsage& value) {
  add(into.input, value.input);
  add(into.output, value.output);
  add(into.cacheRead, value.cacheRead);
  add(into.cacheWrite, value.cacheWrite);
}

// The counts of one line into the running sums or the per-message map.
void countLine(std::string_view line, AgentTokenUsage& sums, QHash<QString, AgentTokenUsage>& byMessage) {
  if (line.empty() || line.size() >= kTranscriptLineLimit) return;
  if (line.find("\"usage\"") == std::string_view::npos || !is_valid_utf8(line)) return;
  auto parsed = parse_json(line, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return;
  const auto message = parsed->find("message");
  if (message == parsed->end() || !message->is_object()) return;
  const auto usage = message->find("usage");
  if (usage == message->end() || !usage->is_object()) return;
  const AgentTokenUsage counts{count(*usage, "input_tokens"), count(*usage, "output_tokens"),
                               count(*usage, "cache_read_input_tokens"), count(*usage, "cache_creation_input_tokens")};
  const auto id = message->find("id");
  if (id != message->end() && id->is_string()) byMessage.insert(QString::fromStdString(id->get<std::string>()), counts);
  else add(sums, counts);
}

}  // namespace

AgentTokenUsage readTranscriptTokens(const QString& path) {
  AgentTokenUsage sums;
  QFile file;
  if (!openForeignFile(file, path)) return sums;
  QHash<QString, AgentTokenUsage> byMessage;
  // The file is read in pieces rather than whole: a transcript can be
  // hundreds of megabytes. A line longer than the limit is passed over
  // without being kept.
  QByteArray line;
  bool overlong = false;
  for (qint64 at = 0;;) {
    const QByteArray piece = readFileRange(file, at, kTokenReadPiece);
    if (piece.isEmpty()) break;
    at += piece.size();
    qsizetype start = 0;
    while (start < piece.size()) {
      const qsizetype feed = piece.indexOf('\n', start);
      const qsizetype end = feed < 0 ? piece.size() : feed;
      if (!overlong) {
        line.append(piece.constData() + start, end - start);
        if (line.size() >= kTranscriptLineLimit) {
          overlong = true;
          line.clear();
        }
      }
      if (feed < 0) break;
      if (!overlong) countLine(std::string_view(line.constData(), static_cast<size_t>(line.size())), sums, byMessage);
      line.clear();
      overlong = false;
      start = feed + 1;
    }
  }
  if (!overlong) countLine(std::string_view(line.constData(), static_cast<size_t>(line.size())), sums, byMessage);
  for (const AgentTokenUsage& counts : byMessage) add(sums, counts);
  return sums;
}

}  // namespace zarp::native_island
