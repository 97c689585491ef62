// The language a suite runs in, named by the test's LANGUAGE (the suites run
// once per language). The island itself never reads the environment for it:
// the program takes it from the core's snapshot, a suite without a core sets
// it here.
#pragma once

#include <QString>

#include "shared/language.h"

inline bool use_language_under_test() {
  const bool english = !qEnvironmentVariable("LANGUAGE").startsWith(QLatin1String("zh"));
  zarp::native_island::setIslandEnglish(english);
  return english;
}
