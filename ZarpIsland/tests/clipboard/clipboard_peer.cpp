// A second X client for the clipboard tests, a real peer in its own process.
//   clipboard_peer own TYPE=FILE...   owns the clipboard with each type's
//                                     bytes from FILE; prints "owned" and
//                                     runs until another client takes it
//   clipboard_peer field              shows a focused text field and prints
//                                     its text, one line per change
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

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
  return 1;
}
