// Text lengths as the user sees them: grapheme clusters (ICU's character
// break rules), so an emoji of several code points or a letter with its
// combining marks counts once.
#pragma once

#include <QString>

namespace zarp::native_island {

qsizetype graphemeLength(const QString& text);
// The first `count` clusters (the whole text when it holds no more).
QString graphemeLeft(const QString& text, qsizetype count);

}  // namespace zarp::native_island
