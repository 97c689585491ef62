#include "shared/graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace zarp::native_island {

namespace {

// A fresh iterator per call: ICU's iterators are not shared between threads,
// and these functions run on the main thread and on the transcript worker.
std::unique_ptr<icu::BreakIterator> clusters(const QString& text, icu::UnicodeString& holder) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  holder = icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
  it->setText(holder);
  return it;
}

}  // namespace

qsizetype graphemeLength(const QString& text) {
  if (text.isEmpty()) return 0;
  icu::UnicodeString holder;
  auto it = clusters(text, holder);
  if (!it) return text.size();
  qsizetype count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

QString graphemeLeft(const QString& text, qsizetype count) {
  if (count <= 0) return QString();
  icu::UnicodeString holder;
  auto it = clusters(text, holder);
  if (!it) return text.left(count);
  it->first();
  int32_t end = 0;
  for (qsizetype seen = 0; seen < count; ++seen) {
    const int32_t next = it->next();
    if (next == icu::BreakIterator::DONE) return text;
    end = next;
  }
  return text.left(end);
}

}  // namespace zarp::native_island
