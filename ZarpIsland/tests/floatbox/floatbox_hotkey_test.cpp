// The float box's shortcut: validity, the stored pair's fallback, the Qt key
// table and the recorder's steps.
#include <QTest>

#include <map>

#include "floatbox/floatbox_hotkey.h"

using namespace zarp::native_island::floatbox;

class FloatBoxHotKeyTest : public QObject {
  Q_OBJECT

 private slots:
  void validity_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("valid");
    QTest::newRow("option shift space") << 49 << 2560 << true;
    // Code 0 is a usable key, as storedPair shows, so it is Shift on its own that is refused.
    QTest::newRow("shift alone") << 0 << kCarbonShift << false;
    QTest::newRow("no modifier") << 49 << 0 << false;
    QTest::newRow("command escape") << 53 << kCarbonCommand << true;
    QTest::newRow("code 128") << 128 << kCarbonControl << false;
    // One bit outside the known modifiers spoils the value, although Option is set as well.
    QTest::newRow("caps lock bit") << 49 << (kCarbonOption | 0x400) << false;
  }
  void validity() {
    QFETCH(int, code);
    QFETCH(int, modifiers);
    QFETCH(bool, valid);
    QCOMPARE(isValidHotKey(code, modifiers), valid);
  }

  void storedPair() {
    std::map<std::string, std::string> stored;
    // Tells an absent setting (nullopt) from a stored one, as currentHotKey has to cope with both.
    auto read = [&stored](const std::string& key) -> std::optional<std::string> {
      auto found = stored.find(key);
      if (found == stored.end()) return std::nullopt;
      return found->second;
    };
    QCOMPARE(currentHotKey(read), (HotKey{49, 2560}));
    // The pair stands or falls together: with the code out of range, the stored 4096 is dropped
    // too and not joined to the default key.
    stored["floatBoxHotKeyCode"] = "200";
    stored["floatBoxHotKeyModifiers"] = "4096";
    QCOMPARE(currentHotKey(read), (HotKey{49, 2560}));  // code 200 falls back
    // The text "0" is a real key code and must not be read as "nothing stored".
    stored["floatBoxHotKeyCode"] = "0";
    QCOMPARE(currentHotKey(read), (HotKey{0, 4096}));
    stored.erase("floatBoxHotKeyModifiers");
    QCOMPARE(currentHotKey(read), (HotKey{49, 2560}));  // modifiers read 0: not valid
  }

  void keysAndSymbols() {
    QCOMPARE(keyCodeForQtKey(Qt::Key_Space), std::optional(49));
    // A is code 0, so the result is optional; a plain 0 could not mean "no such key".
    QCOMPARE(keyCodeForQtKey(Qt::Key_A), std::optional(0));
    QCOMPARE(keyCodeForQtKey(Qt::Key_Escape), std::optional(53));
    QCOMPARE(keyCodeForQtKey(Qt::Key_F1), std::optional(122));
    QCOMPARE(keyCodeForQtKey(Qt::Key_Shift), std::optional<int>());
    QCOMPARE(carbonModifiers(Qt::ShiftModifier | Qt::AltModifier), 2560);
    // The keypad flag is no shortcut modifier and is left out.
    QCOMPARE(carbonModifiers(Qt::KeypadModifier), 0);
    // The symbols come in one fixed order, not the order the flags are combined in here.
    QCOMPARE(modifierSymbols(kCarbonShift | kCarbonControl | kCarbonOption | kCarbonCommand), QStringLiteral("⌃⌥⇧⌘"));
    QCOMPARE(modifierSymbols(0), QString());
  }

  void recorder() {
    ShortcutRecorder recorder;
    auto label = [](int code, int modifiers) { return QStringLiteral("%1/%2").arg(modifiers).arg(code); };
    HotKey chosen{};
    recorder.modifiersChanged(kCarbonShift);
    QCOMPARE(recorder.held, QStringLiteral("⇧"));
    // Shift alone is not enough, so the recorder goes on recording and says what to add.
    QCOMPARE(recorder.keyPressed(Qt::Key_A, kCarbonShift, true, label, &chosen), ShortcutRecorder::Outcome::recording);
    QCOMPARE(recorder.problem, std::optional<QString>("Add Super, Ctrl or Alt"));
    recorder.modifiersChanged(kCarbonControl | kCarbonOption);
    QCOMPARE(recorder.held, QStringLiteral("⌃⌥"));
    recorder.modifiersChanged(0);
    QVERIFY(recorder.held.isEmpty());  // the view falls back to the current shortcut
    // Escape without a modifier ends the recording; with Command it is a shortcut like others, so
    // the modifiers are looked at before the key.
    QCOMPARE(recorder.keyPressed(Qt::Key_Escape, 0, true, label, &chosen), ShortcutRecorder::Outcome::cancelled);
    QCOMPARE(recorder.keyPressed(Qt::Key_Escape, kCarbonCommand, true, label, &chosen),
             ShortcutRecorder::Outcome::chosen);
    QCOMPARE(chosen, (HotKey{53, kCarbonCommand}));
    // The label function gives the modifiers first, so Command (256) and Escape (53) read
    // "256/53".
    QCOMPARE(recorder.held, QStringLiteral("256/53"));
  }
};

QTEST_GUILESS_MAIN(FloatBoxHotKeyTest)
#include "floatbox_hotkey_test.moc"
