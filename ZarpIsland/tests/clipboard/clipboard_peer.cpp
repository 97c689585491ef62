// A second X client for the clipboard tests, a real peer in its own process.
//   clipboard_peer own TYPE=FILE...   owns the clipboard with each type's
//                                     bytes from FILE; prints "owned" and
//                                     runs until another client takes it
//   clipboard_peer field              shows a focused text field and prints
//                                     its text, one line per change
//   clipboard_peer drop X Y           a window at X, Y that takes drops
//                                     and prints what each one brings
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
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
