#include "shared/language.h"

#include <QString>
#include <QStringList>

namespace zarp::native_island {

bool environment_prefers_english() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) continue;
    return !value.split(':').first().startsWith("zh");
  }
  return true;
}

bool islandEnglish() {
  static const bool english = environment_prefers_english();
  return english;
}

std::string localized(const Localized& pair) { return pair.pick(islandEnglish()); }

QString pick(const char* en, const char* zh) { return QString::fromStdString(localized({en, zh})); }

QString pick(bool english, const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); }

}  // namespace zarp::native_island
