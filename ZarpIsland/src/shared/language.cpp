#include "shared/language.h"

#include <atomic>

namespace zarp::native_island {

namespace {
// Constant-initialised, so that a surface made during static initialisation
// already reads it.
std::atomic<bool> g_english{true};
}  // namespace

bool islandEnglish() { return g_english.load(std::memory_order_relaxed); }

void setIslandEnglish(bool english) {
  if (g_english.exchange(english, std::memory_order_relaxed) == english) return;
  emit languageChanged().changed(english);
}

bool locale_is_english(const QString& locale) { return !locale.trimmed().toLower().startsWith(QLatin1String("zh")); }

LanguageNotifier& languageChanged() {
  static LanguageNotifier* notifier = new LanguageNotifier;  // lives as long as the process
  return *notifier;
}

std::string localized(const Localized& pair) { return pair.pick(islandEnglish()); }

QString pick(const char* en, const char* zh) { return QString::fromStdString(localized({en, zh})); }

QString pick(bool english, const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); }

}  // namespace zarp::native_island
