// The float box's per-program list: which key a window gives and which
// stored keys keep it out, against desktop files in a private data folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "floatbox/front_program.h"

using namespace zarp::native_island::floatbox;

namespace {

// Adds the header lines that every entry shares, so `body` holds only the keys that differ. The id
// becomes the file name without its suffix, which is what the lookups return. A failed open leaves
// only this helper, but still marks the running test function as failed.
void writeDesktopFile(const QString& folder, const QString& id, const QString& body) {
  QFile file(folder + "/" + id + ".desktop");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(("[Desktop Entry]\nType=Application\n" + body + "\n").toUtf8());
}

}  // namespace

// The folders are members so that they last through all the cases: the desktop files written once
// in initTestCase serve both identify and storedLabels.
class FrontProgramTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  // Nothing is written here. As XDG_DATA_DIRS it takes the place of the machine's shared data
  // folders, so an installed program cannot change a result.
  QTemporaryDir system_;

 private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(home_.path() + "/applications"));
    // Both variables are set before the first lookup, because GLib remembers the data folders once
    // it has read them.
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_DIRS", system_.path().toUtf8());
    const QString apps = home_.path() + "/applications";
    // GIO takes a desktop file only when its program is on the PATH.
    writeDesktopFile(apps, "org.example.Notes", "Name=Notes\nName[zh_CN]=笔记\nExec=true\nStartupWMClass=NotesWindow");
    // Has no StartupWMClass, so a window class can find it only through the file name.
    writeDesktopFile(apps, "firefox-esr", "Name=Firefox ESR\nExec=true %u");
    writeDesktopFile(apps, "plainterm", "Name=Plain Terminal\nExec=true");
  }

  // The rows follow the order of the clues: application id, then window class, then executable.
  // Each later clue is given where the earlier ones are empty or match no file.
  void identify_data() {
    QTest::addColumn<QString>("applicationId");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("desktopId");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    // The class matches no file, so the result can only come from the application id.
    QTest::newRow("GTK application id names the file") << "org.example.Notes"
                                                       << "Whatever"
                                                       << ""
                                                       << "org.example.Notes"
                                                       << "org.example.Notes"
                                                       << "Notes";
    // The class differs from the file name, so only the StartupWMClass key links the two. The key
    // returned is still the desktop id, not the class.
    QTest::newRow("class as StartupWMClass") << ""
                                             << "NotesWindow"
                                             << ""
                                             << "org.example.Notes"
                                             << "org.example.Notes"
                                             << "Notes";
    QTest::newRow("class as the file name") << ""
                                            << "firefox-esr"
                                            << ""
                                            << "firefox-esr"
                                            << "firefox-esr"
                                            << "Firefox ESR";
    // The returned id has the case of the file name, not that of the window class.
    QTest::newRow("class in other case") << ""
                                         << "Firefox-esr"
                                         << ""
                                         << "firefox-esr"
                                         << "firefox-esr"
                                         << "Firefox ESR";
    // "plainterm" matches the file name. It cannot match the Exec line, which is `true` in all
    // three files.
    QTest::newRow("only the executable matches") << ""
                                                 << "XTerm"
                                                 << "plainterm"
                                                 << "plainterm"
                                                 << "plainterm"
                                                 << "Plain Terminal";
    // An application id without a desktop file does not end the search, nor does it become the
    // key.
    QTest::newRow("unknown application id, class matches") << "org.example.Gone"
                                                           << "firefox-esr"
                                                           << ""
                                                           << "firefox-esr"
                                                           << "firefox-esr"
                                                           << "Firefox ESR";
    // With no desktop id, both the key and the label fall back to the class exactly as the window
    // gave it.
    QTest::newRow("no desktop file: the class") << ""
                                                << "Xephyr"
                                                << "Xephyr"
                                                << ""
                                                << "Xephyr"
                                                << "Xephyr";
    // A window that gives no clue has an empty key, the case that the disabled rows guard against.
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
  }
  void identify() {
    QFETCH(QString, applicationId);
    QFETCH(QString, wmClass);
    QFETCH(QString, executable);
    const FrontProgram program = identifyProgram(applicationId, wmClass, executable);
    QFETCH(QString, desktopId);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(program.desktopId, desktopId);
    // The class must be kept even when a desktop file was found, since programDisabled also
    // compares stored keys with it.
    QCOMPARE(program.wmClass, wmClass);
    QCOMPARE(programKey(program), key);
    QCOMPARE(programLabel(program), label);
  }

  // Lists written before desktop ids were read hold window classes: both
  // keys keep a program out, and nothing matches on an empty key.
  void disabled_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("desktopId");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<bool>("out");
    QTest::newRow("by desktop id") << QStringList{"org.example.Notes"} << "org.example.Notes"
                                   << "NotesWindow" << true;
    // The program's own key would now be its desktop id, yet the entry stored under its class has
    // to go on working.
    QTest::newRow("by an older stored class") << QStringList{"NotesWindow"} << "org.example.Notes"
                                              << "NotesWindow" << true;
    QTest::newRow("class of a program without desktop file") << QStringList{"Xephyr"} << ""
                                                             << "Xephyr" << true;
    QTest::newRow("another program") << QStringList{"firefox-esr"} << "org.example.Notes"
                                     << "NotesWindow" << false;
    // Unlike the lookup of desktop files, which accepts "Firefox-esr" for "firefox-esr", this
    // comparison heeds case.
    QTest::newRow("stored keys are exact") << QStringList{"noteswindow"} << ""
                                           << "NotesWindow" << false;
    // A plain search of the list would find the empty string here and shut out every window
    // without a key.
    QTest::newRow("an empty stored key matches no keyless window") << QStringList{""} << ""
                                                                   << "" << false;
    QTest::newRow("empty list") << QStringList{} << "org.example.Notes"
                                << "NotesWindow" << false;
  }
  void disabled() {
    QFETCH(QStringList, stored);
    QFETCH(QString, desktopId);
    QFETCH(QString, wmClass);
    QFETCH(bool, out);
    // The third field stays empty, so the answer rests on the two keys alone.
    QCOMPARE(programDisabled(stored, FrontProgram{desktopId, wmClass, QString()}), out);
  }

  // A stored key may be a desktop id or a window class, and both lead to the desktop file's name:
  // "NotesWindow" gets there through StartupWMClass. A key that matches no file is shown as it is.
  void storedLabels() {
    QCOMPARE(storedProgramLabel("org.example.Notes"), QStringLiteral("Notes"));
    QCOMPARE(storedProgramLabel("NotesWindow"), QStringLiteral("Notes"));
    QCOMPARE(storedProgramLabel("Xephyr"), QStringLiteral("Xephyr"));
  }

  void executableFromCmdline() {
    // Expects the bare file name of this test's own program, without its folder, so renaming the
    // test target means changing this string. The name has 27 characters, more than the 15 that
    // Linux keeps as a process's short name, so a result taken from there would fail.
    QCOMPARE(executableOf(QCoreApplication::applicationPid()), QStringLiteral("floatbox_front_program_test"));
    // Process id 0 names no program to look up, and the answer is an empty string rather than an
    // error.
    QCOMPARE(executableOf(0), QString());
  }
};

// A core application is enough, as the cases use only files, environment variables and a process
// id, and so need no display.
QTEST_GUILESS_MAIN(FrontProgramTest)
#include "front_program_test.moc"
