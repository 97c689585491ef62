/*
 * Builds the portrait as rows of letters, one per cell, for a pose derived from the time.
 * catPortraitPose sets the flags, catPortraitRows edits a copy of the base picture to match, and
 * the palette colours the letters; "." has no colour there.
 */
#include "cat/cat_portrait.h"

#include <cmath>

namespace zarp::native_island {

namespace {
// The pose edits address rows 0 to 2 and 18 to 20 by fixed columns, so moving the ears or eyes
// here means changing those numbers too.
const QStringList kBase{
    ".........KGD........DGK.........", "........KGWG........GWGK........", "........GWWWD......DWWWG........",
    ".......DWWWWG......GWWWWD.......", "......KWWWWWWK....DWWWWWWK......", "......DWWDDWWG....GWWDDWWD......",
    ".....KWWG.KWWG...KWWWKKWWWK.....", ".....DWWD..GWWK..DWWG..DWWD.....", ".....GWWK..DWWD..DWWD..KWWG.....",
    "....KWWG.DGGWWGGGWWWGGD.GWWK....", "....DWWGGWWWWWWWWWWWWWWGGWWD....", "....GWWWWWWWWWWWWWWWWWWWWWWD....",
    "....GWWWWWWWWWWWWWWWWWWWWWWG....", "....GWWWWWWWWWWWWWWWWWWWWWWG....", "....GWWWWWWWWWWWWWWWWWWWWWWG....",
    "....GWWWWWWWWWWWWWWWWWWWWWWG....", "...KWWGDWWWWWWWWWWWWWWWWDGWWK...", "...KWWKDWWWWWWWWWWWWWWWWDKWWK...",
    "...KGWDKWWWWGWWWWWWGWWWWKDWGK...", "...KGWG.DGGDDWWWWWWDDGGD.GWWGGGK", "....GWWGKKKKGWWWWWWGKKKKGWWGDWWK",
    "...DGGWWWGGWWWWWWWWWWGGWWWGDGDGK", ".KGGDDGWWWWWWWWWWWWWWWWWWWGGDKGK", "KGGGGGGGGGGGGGGGGGGGGGGGGGWD.KGK",
    "KG........................GK.KGK", "KG..DDDDDD.DDDDDD.DDDDDD..GK.KGK", "KG..WWWWWW.WWWWWW.WWWWWW..GK.KGK",
    "KG..WWWWWW.WWWWWW.WWWWWW..GK.KGK", "KG..WWWWWW.WWWWWW.WWWWWW..GK.KGK", "KG..GGGGGG.GGGGGG.GGGGGG..GK.KGK",
    "KG..DDDDDD.DDDDDD.DDDDDD..GK.KGK", "KG..WWWWWW.WWWWWW.WWWGKW..GK.KGK", "KG..WWWWWW.WWWWWW.WKD.GW..GK.KGK",
    "KG..WWWWWW.WWWWWW.WG.GWW..GK.KGK", "KG..WWWWWW.WWWWWW.WWWWWW..GKKGD.", "KG..KKKKKK.KKKKKK.KKKKKK..GDGD..",
    "KGDKKKKKKKKKKKKKKKKKKKKKKDWGK...", ".DGGGGGGGGGGGGGGGGGGGGGGGGGK...."};
}  // namespace

QStringList catPortraitRows(const CatPose& pose) {
  QStringList rows = kBase;
  if (pose.eyesClosed || pose.wink) {
    for (int r = 18; r <= 20; ++r) {
      QString& row = rows[r];
      if (pose.eyesClosed)
        for (int c = 8; c <= 14; ++c)
          if (row[c] != u'.') row[c] = u'W';
      // Runs for both poses: a wink closes only this eye, closed eyes both. Dots are kept so that
      // the outline does not grow.
      for (int c = 19; c <= 27; ++c)
        if (row[c] != u'.') row[c] = u'W';
      // The lid line is drawn after the whitening, which would otherwise erase it.
      if (r == 19) {
        if (pose.eyesClosed)
          for (int c = 9; c <= 13; ++c) row[c] = u'K';
        for (int c = 20; c <= 24; ++c) row[c] = u'K';
      }
    }
  }
  if (pose.earTwitch) {
    for (int r = 0; r <= 2; ++r) {
      // The copy is needed because the cells are cleared before they are written back one column
      // to the right. In row 0 the ear's D, G and K move from columns 20 to 22 to columns 21 to
      // 23.
      const QString remembered = rows[r];
      QString& row = rows[r];
      for (int c = 19; c <= 24; ++c) row[c] = u'.';
      for (int n = 0; n <= 5; ++n)
        if (remembered[19 + n] != u'.') row[20 + n] = remembered[19 + n];
    }
  }
  return rows;
}

CatPose catPortraitPose(bool sleeping, bool animated, double t) {
  CatPose pose;
  // True for the last 0.35 s of every 6.4 s, asleep or awake.
  pose.earTwitch = animated && std::fmod(t, 6.4) > 6.05;
  if (sleeping) {
    pose.eyesClosed = true;
  } else if (animated) {
    // A wink fills the last 0.4 s of every 11 s, a blink the last 0.2 s of every 4.2 s. At t =
    // 10.7 the cat winks, while the blink stands at 2.3 and its other eye stays open.
    pose.wink = std::fmod(t, 11.0) > 10.6;
    pose.eyesClosed = std::fmod(t, 4.2) > 4.0;
  }
  return pose;
}

QMap<QChar, QColor> catPortraitPalette() {
  return {{u'K', QColor(0x25, 0x25, 0x25)},
          {u'D', QColor(0x7D, 0x7D, 0x80)},
          {u'G', QColor(0xAE, 0xAE, 0xAF)},
          {u'W', QColor(0xE5, 0xE6, 0xE7)}};
}

}  // namespace zarp::native_island
