// What the capture suites under Xvfb share: xdotool's pointer and keys, and
// the whole X screen as another program sees it, into ZARP_SCREENSHOT_DIR
// (when set) under the name and the process's language.
#pragma once

#include <QtTest>

#include <QProcess>

namespace capture_tests {

inline void xdotool(const QStringList& args) { QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0); }

inline void screenshot(const QString& name) {
  const QString dir = qEnvironmentVariable("ZARP_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QCoreApplication::processEvents();
  QTest::qWait(300);
  const QString lang = qEnvironmentVariable("LANGUAGE").startsWith(QLatin1String("zh")) ? "zh" : "en";
  QCOMPARE(QProcess::execute(QStringLiteral("import"),
                             {"-window", "root", QStringLiteral("%1/%2-%3.png").arg(dir, name, lang)}),
           0);
}

}  // namespace capture_tests
