// Preference changes checked all or nothing, and stored preferences loaded
// and migrated from the settings file.
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "model/island_model.h"
#include "model/settings_store.h"
#include "records/preferences.h"
#include "test_support.h"
#include "zarp/base/json.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {

// The result is unwrapped without a check, so the text must be valid JSON; the malformed text in
// the refusal test goes to the model as a raw string instead.
Json parse(const QString& text) { return parse_json(text.toStdString()).value(); }

// The hidden-tab test below turns two of these flags off together and is accepted; the refusal
// concerns all nine at once. A key left out here would leave its flag at the default, and the row
// built from this patch would no longer test that rule.
Json all_tabs_hidden() {
  Json patch = Json::object();
  for (const char* key : {"showMap", "showFocus", "showJournal", "showCat", "showAgents", "showCoffee", "showMenuBar",
                          "showCalendar", "showGit"})
    patch[key] = false;
  return patch;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds a slot from its namesake ending in _data, one
// run per row. Tests build their own model and, where a file matters, their own temporary folder.
// The list behind support::sent() is shared between them, so a test that inspects it clears it
// first.
class PreferencesTest : public QObject {
  Q_OBJECT
 private slots:
  void changes_data() {
    QTest::addColumn<QString>("patch");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("duration 30") << R"({"duration": 30})" << false;
    QTest::newRow("duration 45") << R"({"duration": 45})" << true;
    // The modifier rows are sums of bits: 512 is shift, and 2560 is 2048 for option plus 512.
    // Shift is refused alone but accepted beside option.
    QTest::newRow("shift alone") << R"({"globalKeyModifiers": 512})" << false;
    QTest::newRow("option and shift") << R"({"globalKeyModifiers": 2560})" << true;
    QTest::newRow("control") << R"({"globalKeyModifiers": 4096})" << true;
    QTest::newRow("command alone") << R"({"globalKeyModifiers": 256})" << true;
    QTest::newRow("no modifier") << R"({"globalKeyModifiers": 0})" << false;
    QTest::newRow("key code 128") << R"({"globalKeyCode": 128})" << false;
    // 3072 is 2048 + 1024 and the next row's 10240 is 2048 + 8192. Both hold the accepted option
    // bit, so the refusal must come from the other bit.
    QTest::newRow("bit 0x400") << R"({"globalKeyModifiers": 3072})" << false;
    QTest::newRow("bit 8192") << R"({"globalKeyModifiers": 10240})" << false;
    QTest::newRow("brief at 24:00") << R"({"agentMorningBriefTime": "24:00"})" << false;
    QTest::newRow("brief at 07:30") << R"({"agentMorningBriefTime": "07:30"})" << true;
    QTest::newRow("brief at 7:30") << R"({"agentMorningBriefTime": "7:30"})" << false;
    QTest::newRow("brief at 09:60") << R"({"agentMorningBriefTime": "09:60"})" << false;
    QTest::newRow("bark over ftp") << "{\"agentBark\": \"ftp://example.org\"}" << false;
    QTest::newRow("bark empty") << R"({"agentBark": ""})" << true;
    QTest::newRow("bark http") << "{\"agentBark\": \"http://example.org/x\"}" << true;
    QTest::newRow("bark of 301 characters")
        << QString("{\"agentBark\": \"https://%1\"}").arg(QString(293, 'a')) << false;
    QTest::newRow("bark of 300 characters")
        << QString("{\"agentBark\": \"https://%1\"}").arg(QString(292, 'a')) << true;
    QTest::newRow("width 500") << R"({"width": 500})" << true;
    QTest::newRow("width 680.5") << R"({"width": 680.5})" << false;
    QTest::newRow("width 499.5") << R"({"width": 499.5})" << false;
    QTest::newRow("volume 0 and 100") << R"({"volume": 100, "lead": 5})" << true;
    // The valid duration does not rescue the patch: one unknown key refuses the whole of it.
    QTest::newRow("unknown key beside valid ones") << R"({"duration": 45, "colour": "red"})" << false;
    QTest::newRow("sound as a text") << R"({"sound": "yes"})" << false;
    QTest::newRow("fractional duration") << R"({"duration": 25.5})" << false;
    QTest::newRow("persona null") << R"({"persona": null})" << false;
    // Numbers are not converted to booleans, so 1 does not stand for true.
    QTest::newRow("enabled as 1") << R"({"enabled": 1})" << false;
    QTest::newRow("all tabs hidden") << QString::fromStdString(dump_json(all_tabs_hidden())) << false;
    QTest::newRow("placement menu bar") << R"({"placement": "menuBar"})" << true;
    QTest::newRow("persona unknown") << R"({"persona": "pirate"})" << false;
  }
  // Every row patches a fresh set of defaults, so rows cannot affect one another. Only acceptance
  // is compared here, not the resulting values.
  void changes() {
    QFETCH(QString, patch);
    QFETCH(bool, accepted);
    const IslandPreferences current;
    auto result = apply_preference_patch(current, parse(patch));
    QCOMPARE(result.ok(), accepted);
  }

  void a_refused_request_changes_nothing_and_answers_null() {
    IslandModel model(&support::record_sent, nullptr);
    QVERIFY(!model.preferencesRequest(R"({"preferences": {"duration": 30}})"));
    QCOMPARE(model.pref().integer("duration"), std::int64_t(25));
    QVERIFY(!model.preferencesRequest(R"({"preferences": [1]})"));
    QVERIFY(!model.preferencesRequest("not json"));
    // An empty object is a valid patch that changes nothing, so it is answered with the full set,
    // unlike the array above. Adding a preference key changes the count expected below.
    auto answer = model.preferencesRequest(R"({"preferences": {}})");
    QVERIFY(answer);
    Json object = parse_json(*answer).value();
    QCOMPARE(object.size(), std::size_t(83));  // 81 keys, available, agentHooks
    QCOMPARE(object["available"], Json(true));
  }

  // The request carries a duration of 15 along with the reset, yet 25 comes back: the reset wins
  // over the patch. Storing 45 first makes sure that 25 is not just an untouched default.
  void reset_answers_the_defaults_stores_them_and_reports_nothing() {
    QTemporaryDir dir;
    const QString file = dir.filePath("native-settings.ini");
    IslandModel model(&support::record_sent, std::make_unique<SettingsStore>(file));
    QVERIFY(model.preferencesRequest(R"({"preferences": {"duration": 45}})"));
    support::sent().clear();
    auto answer = model.preferencesRequest(R"({"preferences": {"duration": 15}, "reset": true})");
    QVERIFY(answer);
    QCOMPARE(parse_json(*answer).value()["duration"], Json(25));
    QVERIFY(support::sent().empty());
    // The model is still alive while this second store reads the file, so the defaults must have
    // been written during the request, not on destruction.
    SettingsStore store(file);
    QCOMPARE(parse_json(*store.read(kPreferencesKey)).value()["duration"], Json(25));
  }

  // The settings file and the folder made for it are private whatever the
  // process's umask (the program sets 077; QSettings alone would follow a
  // caller's 022), and stay so when Qt replaces the file at each write.
  void the_settings_file_and_its_folder_are_private_whatever_the_umask() {
    // A failed stat gives 07777, which equals neither expected mode, so a missing file or folder
    // fails the comparison.
    auto mode_of = [](const QString& path) {
      struct stat st {};
      return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    QTemporaryDir dir;
    // Neither level below the temporary folder exists yet, so both have to be created, and both
    // are checked.
    const QString folder = dir.filePath("config/app.zarp.test");
    const QString file = folder + "/native-settings.ini";
    // The umask belongs to the whole process. Under 022 the usual creation modes would come out as
    // 0644 for files and 0755 for folders. It is restored before the first comparison, because a
    // failing QCOMPARE returns from the slot at once.
    const mode_t old_umask = ::umask(022);
    {
      IslandModel model(&support::record_sent, std::make_unique<SettingsStore>(file));
      model.preferencesRequest(R"({"preferences": {"duration": 45}})");
      model.preferencesRequest(R"({"preferences": {"duration": 15}})");
    }
    ::umask(old_umask);
    QCOMPARE(SettingsStore(file).read(kPreferencesKey).has_value(), true);
    QCOMPARE(mode_of(file), mode_t(0600));
    QCOMPARE(mode_of(folder), mode_t(0700));
    QCOMPARE(mode_of(dir.filePath("config")), mode_t(0700));
  }

  void a_change_made_on_the_island_is_reported() {
    IslandModel model(&support::record_sent, nullptr);
    support::sent().clear();
    // setPref takes a complete set, so the patch is applied to the model's own preferences and
    // only "light" differs.
    IslandPreferences next = apply_preference_patch(model.pref(), parse(R"({"light": true})")).value();
    model.setPref(next);
    QCOMPARE(support::sent().size(), std::size_t(1));
    Json report = parse_json(support::sent()[0]).value();
    QCOMPARE(report["action"], Json("preferences-changed"));
    QCOMPARE(report["preferences"]["light"], Json(true));
  }

  // The same stored text is used for each row; only the version in the key decides whether enabled
  // and width survive or return to true and 670.
  void migration_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<double>("width");
    QTest::newRow("v6 keeps enabled and width") << "ZarpIsland.preferences.v6" << false << 600.0;
    QTest::newRow("v5 keeps width") << "ZarpIsland.preferences.v5" << true << 600.0;
    QTest::newRow("v4 resets both") << "ZarpIsland.preferences.v4" << true << 670.0;
  }
  void migration() {
    QFETCH(QString, key);
    QFETCH(bool, enabled);
    QFETCH(double, width);
    QTemporaryDir dir;
    const QString file = dir.filePath("native-settings.ini");
    {
      // The inner scope closes this store before the model opens the same file.
      SettingsStore store(file);
      store.write(key.toStdString(), R"({"enabled": false, "width": 600, "delay": 0.9, "duration": 45})");
    }
    IslandModel model(&support::record_sent, std::make_unique<SettingsStore>(file));
    QCOMPARE(model.pref().flag("enabled"), enabled);
    QCOMPARE(model.pref().number("width"), width);
    // The stored delay of 0.9 is dropped for all three versions, while the duration of 45 is kept.
    QCOMPARE(model.pref().number("delay"), 0.2);
    QCOMPARE(model.pref().integer("duration"), std::int64_t(45));
    QCOMPARE(model.duration(), 45);
    SettingsStore store(file);
    auto written = store.read(kPreferencesKey);
    QVERIFY(written);
    QCOMPARE(parse_json(*written).value()["width"].get<double>(), width);
    QVERIFY(store.read(key.toStdString()));  // the legacy entry stays
  }

  // A text where a number belongs makes the current entry undecodable. The model then takes 15
  // from v3, neither 5 from the older v2 nor the default 25.
  void undecodable_current_data_falls_back_to_the_legacy_keys() {
    QTemporaryDir dir;
    const QString file = dir.filePath("native-settings.ini");
    {
      SettingsStore store(file);
      store.write(kPreferencesKey, R"({"duration": "long"})");
      store.write("ZarpIsland.preferences.v3", R"({"duration": 15})");
      store.write("ZarpIsland.preferences.v2", R"({"duration": 5})");
    }
    IslandModel model(&support::record_sent, std::make_unique<SettingsStore>(file));
    QCOMPARE(model.pref().integer("duration"), std::int64_t(15));
  }

  // The three-item list gains "awake", while a different choice such as "usage" alone is left as
  // it is. Stored JSON that is not an object yields nothing.
  void the_earlier_extras_default_is_brought_up_to_date() {
    QCOMPARE(
        decode_stored_preferences(R"({"layoutCompactExtras": "attention,usage,count"})")->text("layoutCompactExtras"),
        std::string("attention,usage,count,awake"));
    QCOMPARE(decode_stored_preferences(R"({"layoutCompactExtras": "usage"})")->text("layoutCompactExtras"),
             std::string("usage"));
    QVERIFY(!decode_stored_preferences("[1, 2]"));
  }

  // Tab 8 is selected first, then hidden by the patch; setPref itself moves the selection to 0,
  // with no further call.
  void a_hidden_current_tab_moves_to_the_first_visible_one() {
    IslandModel model(&support::record_sent, nullptr);
    model.setTab(8);
    QCOMPARE(model.tab(), 8);
    model.setPref(apply_preference_patch(model.pref(), parse(R"({"showGit": false, "showAgents": false})")).value());
    QCOMPARE(model.tab(), 0);
  }
};

// The guiless main creates a QCoreApplication, so the suite needs no display. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
