// The island's language, one for every native surface: the front end's, as
// the core's snapshot last gave it (IslandModel applies each snapshot's
// `locale`). Until the first snapshot it is English. Nothing reads the
// environment for it: a person who switches the front end's language sees
// every surface follow.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "shared/texts.h"

namespace zarp::native_island {

// True unless the front end's language is Chinese. Any thread.
bool islandEnglish();

// Sets the language (from a snapshot's `locale`, or a test program's choice).
// Main thread; tells languageChanged() when it changes.
void setIslandEnglish(bool english);

// The `locale` of a snapshot ("en", "zh-CN", …) read as English or not.
bool locale_is_english(const QString& locale);

// Surfaces that keep texts connect to its `changed` signal to redraw them.
class LanguageNotifier : public QObject {
  Q_OBJECT
 signals:
  void changed(bool english);
};
LanguageNotifier& languageChanged();

// The pair's text in the island's language.
std::string localized(const Localized& pair);

// The same for Qt's strings: a text in the island's language from its English
// and Chinese forms.
QString pick(const char* en, const char* zh);
// The text for the language given.
QString pick(bool english, const char* en, const char* zh);

}  // namespace zarp::native_island
