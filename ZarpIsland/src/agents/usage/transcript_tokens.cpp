#include "agents/usage/transcript_tokens.h"

#include <QFile>
#include <QHash>

#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp::native_island {

namespace {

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

}  // namespace

AgentTokenUsage readTranscriptTokens(const QString& path) {
  AgentTokenUsage sums;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return sums;
  const QByteArray bytes = file.readAll();
  QHash<QString, AgentTokenUsage> byMessage;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    const qsizetype length = end - start;
    const std::string_view line(bytes.constData() + start, static_cast<size_t>(length));
    start = end + 1;
    if (length == 0 || length >= kTranscriptLineLimit) continue;
    if (line.find("\"usage\"") == std::string_view::npos || !is_valid_utf8(line)) continue;
    auto parsed = parse_json(line, DuplicateKeys::keep_last);
    if (!parsed.ok() || !parsed->is_object()) continue;
    const auto message = parsed->find("message");
    if (message == parsed->end() || !message->is_object()) continue;
    const auto usage = message->find("usage");
    if (usage == message->end() || !usage->is_object()) continue;
    const AgentTokenUsage counts{count(*usage, "input_tokens"), count(*usage, "output_tokens"),
                                 count(*usage, "cache_read_input_tokens"),
                                 count(*usage, "cache_creation_input_tokens")};
    const auto id = message->find("id");
    if (id != message->end() && id->is_string())
      byMessage.insert(QString::fromStdString(id->get<std::string>()), counts);
    else add(sums, counts);
  }
  for (const AgentTokenUsage& counts : byMessage) add(sums, counts);
  return sums;
}

}  // namespace zarp::native_island
