// The island's language for code that has no model at hand (the git board's
// worker thread among it): English unless the first preferred language
// begins with "zh".
#pragma once

#include <QString>

#include <string>

#include "shared/texts.h"

namespace zarp::native_island {

// Read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order.
bool environment_prefers_english();

// environment_prefers_english, decided once per process on first use.
bool islandEnglish();

// The pair's text in the island's language.
std::string localized(const Localized& pair);

// The same for Qt's strings: a text in the island's language from its English
// and Chinese forms.
QString pick(const char* en, const char* zh);
// The text for the language given.
QString pick(bool english, const char* en, const char* zh);

}  // namespace zarp::native_island
