// Capture files in temporary folders: names in both languages, the XDG
// user dirs, unique save names, the private working folder and its
// pruning, the file that stands for a card, and saves that never replace.
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <fstream>

#include "capture/capture_files.h"
#include "shared/language.h"

using namespace zarp::capture;
namespace fs = std::filesystem;

namespace {

// Creates the file or replaces its contents. The temporary stream closes at the end of the
// statement, so the bytes can be read as soon as this returns.
void touch(const fs::path& path, const std::string& bytes = "x") { std::ofstream(path) << bytes; }

// A file that can't be opened reads as an empty string, so it shows up as a mismatch in the
// comparison.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes are deliberately not a real PNG: finding them in a saved file proves that they were
// written as given and not encoded again from the image.
CaptureResult png_result() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  return CaptureResult::ofImage(image, QByteArray("PNG-BYTES"));
}

}  // namespace

// Points the home and XDG variables at a temporary folder, so that the folder lookups resolve
// inside it, then checks the files that result. The environment is shared by all the tests in the
// process, so a test that sets a variable or writes user-dirs.dirs undoes it at its end.
class CaptureFilesTest : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home_.path() + "/run").toUtf8());
    QVERIFY(QDir().mkpath(home_.path() + "/config"));
    QVERIFY(QDir().mkpath(home_.path() + "/run"));
  }

  void names() {
    const QDateTime when(QDate(2025, 3, 3), QTime(9, 5, 7));
    // The process runs in one language at a time, so each name is compared with the form for that
    // language. The time is padded and written with dots: 9:05:07 becomes 09.05.07.
    const bool english = zarp::native_island::islandEnglish();
    QCOMPARE(captureFileName(kScreenshotKind, when, "png"),
             english ? QStringLiteral("Zarp Screenshot 2025-03-03 09.05.07.png")
                     : QStringLiteral("Zarp 截图 2025-03-03 09.05.07.png"));
    QCOMPARE(captureFileName(kRecordingKind, when, "mov"),
             english ? QStringLiteral("Zarp Recording 2025-03-03 09.05.07.mov")
                     : QStringLiteral("Zarp 录屏 2025-03-03 09.05.07.mov"));
  }

  // Recordings are kept in the data folder, private, not in the runtime
  // folder (memory, emptied at logout).
  void recordingsLastInTheDataFolder() {
    qputenv("XDG_DATA_HOME", (home_.path() + "/data-home").toUtf8());
    // The call also creates the folder, which is why stat finds it right afterwards.
    const auto folder = recordings_folder();
    QVERIFY(folder);
    QCOMPARE(*folder, fs::path(home_.path().toStdString()) / "data-home" / ZARP_APP_IDENTIFIER / "recordings");
    struct stat info {};
    QCOMPARE(::stat(folder->c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: the owner has full access
    // and nobody else has any.
    QCOMPARE(info.st_mode & 0777, 0700u);
    // The variable is read at each call, so the next one already falls back to .local/share under
    // HOME.
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(*recordings_folder(),
             fs::path(home_.path().toStdString()) / ".local/share" / ZARP_APP_IDENTIFIER / "recordings");
  }

  void userDirs() {
    const fs::path home = home_.path().toStdString();
    const fs::path dirs = home / "config" / "user-dirs.dirs";
    fs::remove(dirs);
    // The argument chooses between the folder for pictures (false) and the one for videos (true).
    QCOMPARE(save_folder(false), home / "Pictures");  // no file: the XDG defaults' names
    QCOMPARE(save_folder(true), home / "Videos");
    // The comment line and the Desktop entry have to be passed over. $HOME is replaced by the home
    // folder, while an absolute path is kept as written, with its trailing slash, which counts
    // when paths are compared.
    touch(dirs,
          "# written by xdg-user-dirs-update\n"
          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
          "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
          "XDG_VIDEOS_DIR=\"/srv/videos/\"\n");
    QCOMPARE(save_folder(false), home / "Bilder");
    QCOMPARE(save_folder(true), fs::path("/srv/videos/"));
    touch(dirs, "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    QCOMPARE(save_folder(true), home / "Videos");  // no Videos entry
    fs::remove(dirs);
  }

  void uniqueNames() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    QCOMPARE(unique_in(folder, "clip.mov"), folder / "clip.mov");
    touch(folder / "clip.mov");
    QCOMPARE(unique_in(folder, "clip.mov"), folder / "clip (2).mov");
    touch(folder / "clip (2).mov");
    // Both the plain name and number 2 are taken, so counting goes on to the first free number.
    QCOMPARE(unique_in(folder, "clip.mov"), folder / "clip (3).mov");
    // " (1)" is taken out before " (2)" goes in.
    touch(folder / "clip (1).mov");
    // The name is taken, so its number is removed, leaving "clip". Number 2 exists in this folder
    // as well, which leads to 3 and not to "clip (1) (2).mov".
    QCOMPARE(unique_in(folder, "clip (1).mov"), folder / "clip (3).mov");
    QTemporaryDir other;
    const fs::path second = other.path().toStdString();
    touch(second / "clip (1).mov");
    QCOMPARE(unique_in(second, "clip (1).mov"), second / "clip (2).mov");
    // A dangling link takes a name too.
    fs::create_symlink(second / "nowhere", second / "shot.png");
    QCOMPARE(unique_in(second, "shot.png"), second / "shot (2).png");
  }

  void threeSavesInOneSecond() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const QDateTime when(QDate(2025, 3, 3), QTime(9, 5, 7));
    const QString name = captureFileName(kScreenshotKind, when, "png");
    // Cuts the four characters of ".png" so that the number can go before the extension.
    const QString stem = name.left(name.size() - 4);
    const CaptureResult result = png_result();
    CaptureFiles files;
    for (const QString& want : {name, stem + " (2).png", stem + " (3).png"}) {
      // The same result and time are saved three times with one CaptureFiles. An earlier savedURL
      // doesn't stop a new save; it is replaced by the newest path.
      QVERIFY(save_into(result, files, folder, when));
      QCOMPARE(*files.savedURL, folder / want.toStdString());
      QCOMPARE(read(*files.savedURL), std::string("PNG-BYTES"));
    }
    // Exactly three entries, so the saves leave no temporary file beside their results.
    QCOMPARE(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    // A folder that cannot be written: nothing changes, nothing is left.
    CaptureFiles untouched;
    // The missing folder is not created. The call reports failure and savedURL stays unset, so the
    // capture doesn't pass for saved.
    QVERIFY(!save_into(result, untouched, folder / "missing", when));
    QVERIFY(!untouched.savedURL);
  }

  void recordingsKeepTheirName() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    touch(folder / "Zarp Recording 1.mov", "MOVIE");
    fs::create_directory(folder / "Videos");
    touch(folder / "Videos" / "Zarp Recording 1.mov", "USER'S OWN");
    const CaptureResult movie =
        CaptureResult::ofVideo(QString::fromStdString((folder / "Zarp Recording 1.mov").string()));
    CaptureFiles files;
    QVERIFY(save_into(movie, files, folder / "Videos", QDateTime::currentDateTime()));
    // The recording keeps the name of its working file, and the time passed in plays no part. Its
    // "1" has no brackets, so it belongs to the name and " (2)" is added after it.
    QCOMPARE(*files.savedURL, folder / "Videos" / "Zarp Recording 1 (2).mov");
    QCOMPARE(read(*files.savedURL), std::string("MOVIE"));
    // The file that already had the name must keep its contents.
    QCOMPARE(read(folder / "Videos" / "Zarp Recording 1.mov"), std::string("USER'S OWN"));
    QVERIFY(fs::exists(folder / "Zarp Recording 1.mov"));  // the working file stays
    // A video stands for itself, saved or not.
    QCOMPARE(*fileURL(movie, files, std::nullopt), folder / "Zarp Recording 1.mov");
  }

  void workFolderAndExports() {
    const auto work = capture_work_folder();
    QVERIFY(work);
    struct stat st {};
    QCOMPARE(::stat(work->c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    const CaptureResult result = png_result();
    CaptureFiles files;
    // The first request writes the image into the working folder and remembers the path in
    // files.exported.
    const auto first = fileURL(result, files, work);
    QVERIFY(first);
    QCOMPARE(first->parent_path(), *work);
    QCOMPARE(::stat(first->c_str(), &st), 0);
    // Readable and writable by the owner only, like the folder around it.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Two drags use the same export; after a save, the saved copy.
    QCOMPARE(*fileURL(result, files, work), *first);
    files.savedURL = fs::path("/somewhere/saved.png");
    // A saved path wins over the earlier export and is returned as it stands, even though this one
    // was never written.
    QCOMPARE(*fileURL(result, files, work), fs::path("/somewhere/saved.png"));
    CaptureFiles failing;
    QVERIFY(!fileURL(result, failing, *work / "missing"));
    // A failed export must not be remembered, or later requests would be given a file that doesn't
    // exist.
    QVERIFY(!failing.exported);
  }

  void pruningKeepsADay() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    touch(folder / "old.png");
    touch(folder / "new.png");
    // One time is used both for the file stamps and for the pruning, so the ages are exactly 25
    // and 23 hours, one on each side of the limit, however slowly the test runs.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(folder / "old.png", now - std::chrono::hours(25));
    fs::last_write_time(folder / "new.png", now - std::chrono::hours(23));
    prune_work_files(folder, now);
    QVERIFY(!fs::exists(folder / "old.png"));
    QVERIFY(fs::exists(folder / "new.png"));
  }

  void previews() {
    QCOMPARE(previewImage(png_result())->size(), QSize(4, 3));
    // A video that can't be read gives no preview instead of an empty image.
    QVERIFY(!previewImage(CaptureResult::ofVideo("/nowhere.mov")));
  }
};

QTEST_MAIN(CaptureFilesTest)
#include "files_test.moc"
