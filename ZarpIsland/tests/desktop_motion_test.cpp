// The desktop's reduce-motion request, read through GIO's real settings
// (the in-memory back end, so the user's own settings stay untouched). Run
// twice: with the system's schemas and with none at all.
// GIO first: its headers use names that Qt defines as macros (signals).
#include <gio/gio.h>

#include <QtTest>

#include "shared/desktop_motion.h"

using namespace zarp::native_island;

class DesktopMotionTest : public QObject {
  Q_OBJECT
 private slots:
  void follows_gnome_animations_switch() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (schema == nullptr) {
      // Without the schema the desktop never asks.
      QVERIFY(!desktop_reduces_motion());
      return;
    }
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    QVERIFY(g_settings_set_boolean(settings, "enable-animations", TRUE));
    QVERIFY(!desktop_reduces_motion());
    int notices = 0;
    on_desktop_motion_changed([&notices] { ++notices; });
    // Read once, then followed through the setting's change signal.
    QVERIFY(g_settings_set_boolean(settings, "enable-animations", FALSE));
    QTRY_VERIFY(desktop_reduces_motion());
    QCOMPARE(notices, 1);
    QVERIFY(g_settings_set_boolean(settings, "enable-animations", TRUE));
    QTRY_VERIFY(!desktop_reduces_motion());
    QCOMPARE(notices, 2);
    g_object_unref(settings);
  }
};

QTEST_GUILESS_MAIN(DesktopMotionTest)
#include "desktop_motion_test.moc"
