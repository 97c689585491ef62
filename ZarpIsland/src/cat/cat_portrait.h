// The cat tab's portrait: the cat peeking over a calendar page (32 × 38
// cells), its closed eyes, wink and ear twitch, and the pose at a moment.
#pragma once

#include <QColor>
#include <QMap>
#include <QStringList>

namespace zarp::native_island {

struct CatPose {
  bool eyesClosed = false;
  bool wink = false;
  bool earTwitch = false;
  bool operator==(const CatPose&) const = default;
};

QStringList catPortraitRows(const CatPose& pose);
// `seconds` since 1970; sleeping closes the eyes, animation blinks, winks
// and twitches an ear on their own periods.
CatPose catPortraitPose(bool sleeping, bool animated, double seconds);
// "K", "D", "G", "W".
QMap<QChar, QColor> catPortraitPalette();

}  // namespace zarp::native_island
