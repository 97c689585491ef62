/*
 * Hands files, folders and text over to the desktop without giving the caller any result. Opening
 * runs an external program that a pool thread waits for. Revealing makes an asynchronous D-Bus
 * call and falls back to opening the folder when there is no bus or the call fails. A preview is a
 * top-level widget that owns itself, and all previews share one scroll bar style.
 */
#include "controller/git_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCursor>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <memory>

#include "zarp/base/child_process.h"

namespace zarp::native_island {
namespace {

// Thin scroll bars over the text that show while it moves and then hide,
// whatever the desktop's style would draw.
class GitOverlayScrollStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ScrollBar_Transient) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// QWidget::setStyle does not take ownership, so one instance can serve every preview and must
// survive each window that closes.
QStyle* overlayStyle() {
  static GitOverlayScrollStyle* style = new GitOverlayScrollStyle;  // lives as long as the process
  return style;
}

}  // namespace

// Does nothing when xdg-open is not found or cannot be started.
void openForUser(const QString& target) {
  const QString program = QStandardPaths::findExecutable("xdg-open");
  if (program.isEmpty()) return;
  auto child = ChildProcess::start(ChildSpec{.program = program.toStdString(),
                                             .args = {target.toStdString()},
                                             .input_from_null = true,
                                             .own_group = true,
                                             .user_umask = true});
  if (!child) return;
  // The shared pointer lets the lambda be copied and keeps the child's handle alive until the
  // worker has finished with it.
  auto shared = std::make_shared<ChildProcess>(std::move(child).value());
  // The deadline is computed inside the worker, so the 30 seconds count from when a pool thread
  // takes the job, not from the launch.
  QThreadPool::globalInstance()->start([shared] {
    (void)shared->finish(ChildDeadline{.at = std::chrono::steady_clock::now() + std::chrono::seconds(30)});
  });
}

void revealInFileManager(const QString& file) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString folder = QFileInfo(file).path();
  if (!bus.isConnected()) return openForUser(folder);
  // A reply that takes longer than 5000 ms arrives as an error too, so a silent file manager also
  // leads to the folder. The watcher has no parent and deletes itself once it has finished.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
    if (QDBusPendingReply<>(*done).isError()) openForUser(folder);
    done->deleteLater();
  });
}

void showGitPreview(const GitPreview& preview) {
  auto* window = new QPlainTextEdit;
  // The window has no parent and no pointer to it is kept, so closing it is what frees it.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName("git-preview");
  window->setWindowTitle(preview.title);
  window->setReadOnly(true);
  window->setLineWrapMode(QPlainTextEdit::NoWrap);
  window->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  window->document()->setDocumentMargin(12);
  // The scroll area and its bars each ask their own style.
  window->setStyle(overlayStyle());
  window->verticalScrollBar()->setStyle(overlayStyle());
  window->horizontalScrollBar()->setStyle(overlayStyle());
  window->setPlainText(preview.text);
  // Colouring has to follow setPlainText, which replaces the contents and their formats. Read-only
  // mode stops the user's edits, not those made through a QTextCursor.
  if (preview.colored) {
    QTextCursor cursor(window->document());
    for (const GitLineColor& line : previewLineColors(preview.text)) {
      QTextCharFormat format;
      format.setForeground(line.kind == GitLineKind::added     ? QColor("#248a3d")
                           : line.kind == GitLineKind::removed ? QColor("#d70015")
                                                               : QColor("#0a60d0"));
      // The first call drops the old selection and the second extends from there: start 10 and
      // length 5 select characters 10 to 14.
      cursor.setPosition(static_cast<int>(line.start));
      cursor.setPosition(static_cast<int>(line.start + line.length), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
  window->resize(760, 520);
  window->move(180, 180);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace zarp::native_island
