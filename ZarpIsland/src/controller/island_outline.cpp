/*
 * Gives QML the island body's outline as SVG path data and registers the item types its views
 * import under ZarpIsland 1.0. svgPath keeps no state: it passes a rectangle at the origin and the
 * expansion to the shared shape code. Registration must run before a view that uses these types
 * loads its source; PermissionGuide's constructor calls it for that reason.
 */
#include "controller/island_outline.h"

#include <QtQml/qqml.h>
#include <QQmlEngine>

#include "controller/journal_editor_document.h"
#include "controller/journal_text_item.h"
#include "controller/pixel_art_item.h"
#include "controller/pixel_sprite_item.h"
#include "controller/symbol_glyph_item.h"
#include "controller/transcript_text_item.h"
#include "map/map_item.h"
#include "plugins/plugin_surfaces.h"
#include "shared/shell_motion.h"
#include "tips/island_tip_window.h"

namespace zarp::native_island {

QString IslandOutline::svgPath(double width, double height, double expansion) const {
  return island_shape_svg(QRectF(0, 0, width, height), expansion);
}

void register_island_view_types() {
  // The engine owns the object this callback returns and deletes it, so each engine gets an
  // outline of its own.
  qmlRegisterSingletonType<IslandOutline>("ZarpIsland", 1, 0, "IslandOutline",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new IslandOutline; });
  qmlRegisterType<SymbolGlyphItem>("ZarpIsland", 1, 0, "SymbolGlyph");
  qmlRegisterType<IslandMapItem>("ZarpIsland", 1, 0, "IslandMap");
  qmlRegisterType<JournalTextItem>("ZarpIsland", 1, 0, "JournalText");
  qmlRegisterType<TranscriptTextItem>("ZarpIsland", 1, 0, "TranscriptText");
  qmlRegisterType<JournalEditorDocument>("ZarpIsland", 1, 0, "JournalEditorDocument");
  qmlRegisterType<PixelArtItem>("ZarpIsland", 1, 0, "PixelArt");
  registerPixelSprite();
  register_island_tips();
  // The one card list of the process, for every engine that asks (the
  // island's and the tray panel's; an island made again has a new engine).
  // It stays the caller's: no engine deletes it.
  static const bool cards = [] {
    // The static's initialiser runs once per process, so repeated calls, one for each
    // PermissionGuide made, don't register this singleton again.
    qmlRegisterSingletonType<PluginSurfaceModel>("ZarpIsland", 1, 0, "PluginSurfaces",
                                                 [](QQmlEngine*, QJSEngine*) -> QObject* {
                                                   QObject* model = &PluginSurfaceModel::shared();
                                                   QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
                                                   return model;
                                                 });
    return true;
  }();
  (void)cards;
}

}  // namespace zarp::native_island
