// A second X client for the clipboard tests, a real peer in its own process.
//   clipboard_peer own TYPE=FILE...   owns the clipboard with each type's
//                                     bytes from FILE; prints "owned" and
//                                     runs until another client takes it
//   clipboard_peer field              shows a focused text field and prints
//                                     its text, one line per change
//   clipboard_peer drop X Y           a window at X, Y that takes drops
//                                     and prints what each one brings
//   clipboard_peer read TYPE...       prints "TYPE=BYTES" (percent-encoded)
//                                     for each type on the clipboard, then
//                                     "done", and ends
//   clipboard_peer files              a focused window that, on Ctrl+V,
//                                     asks the clipboard for a file list as
//                                     file managers do and prints
//                                     "pasted uris=URL URL..."
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DropTarget : public QWidget {
 public:
  DropTarget() { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    const QMimeData* data = event->mimeData();
    QStringList urls;
    for (const QUrl& url : data->urls()) urls << url.toString(QUrl::FullyEncoded);
    std::printf("drop types=%s\n", data->formats().join(',').toUtf8().constData());
    std::printf("drop text=%s\n", data->hasText() ? data->text().toUtf8().toPercentEncoding(" ").constData() : "");
    std::printf("drop urls=%s\n", urls.join(' ').toUtf8().constData());
    std::printf("drop png=%lld\n", static_cast<long long>(data->data(QStringLiteral("image/png")).size()));
    std::printf("drop done\n");
    std::fflush(stdout);
    event->acceptProposedAction();
  }
};

// Reads the clipboard as file managers paste: the file list's URLs.
class FileListTarget : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!(event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier))) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray list = data == nullptr ? QByteArray() : data->data(QStringLiteral("text/uri-list"));
    QStringList urls;
    for (const QByteArray& line : list.split('\n'))
      if (!line.trimmed().isEmpty()) urls << QString::fromUtf8(line.trimmed());
    std::printf("pasted uris=%s\n", urls.join(' ').toUtf8().constData());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("own")) {
    auto* data = new QMimeData;
    for (const QString& pair : args.mid(1)) {
      const qsizetype at = pair.indexOf('=');
      QFile file(pair.mid(at + 1));
      if (!file.open(QIODevice::ReadOnly)) return 2;
      const QString type = pair.left(at);
      const QByteArray bytes = file.readAll();
      if (type == QLatin1String("text/plain")) {
        data->setText(QString::fromUtf8(bytes));
      } else if (type == QLatin1String("text/uri-list")) {
        QList<QUrl> urls;
        for (const QByteArray& line : bytes.split('\n'))
          if (!line.trimmed().isEmpty()) urls.push_back(QUrl(QString::fromUtf8(line.trimmed())));
        data->setUrls(urls);
      } else {
        data->setData(type, bytes);
      }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
      if (!clipboard->ownsClipboard()) QCoreApplication::quit();
    });
    std::printf("owned\n");
    std::fflush(stdout);
    return app.exec();
  }
  if (args.value(0) == QLatin1String("field")) {
    QLineEdit field;
    field.resize(300, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
      std::printf("%s\n", text.toUtf8().constData());
      std::fflush(stdout);
    });
    field.show();
    field.activateWindow();
    field.setFocus();
    QTimer::singleShot(300, [&field] {
      std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
      std::fflush(stdout);
    });
    return app.exec();
  }
  if (args.value(0) == QLatin1String("read")) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    for (const QString& type : args.mid(1)) {
      const QByteArray bytes = data == nullptr ? QByteArray() : data->data(type);
      std::printf("%s=%s\n", type.toUtf8().constData(), bytes.toPercentEncoding("/:").constData());
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  if (args.value(0) == QLatin1String("files")) {
    FileListTarget target;
    target.resize(300, 200);
    target.show();
    target.activateWindow();
    target.setFocus();
    QTimer::singleShot(300, [&target] {
      std::printf("ready %llu\n", static_cast<unsigned long long>(target.winId()));
      std::fflush(stdout);
    });
    return app.exec();
  }
  if (args.value(0) == QLatin1String("drop")) {
    DropTarget target;
    target.setGeometry(args.value(1).toInt(), args.value(2).toInt(), 300, 300);
    target.show();
    QTimer::singleShot(300, [] {
      std::printf("ready\n");
      std::fflush(stdout);
    });
    return app.exec();
  }
  return 1;
}
