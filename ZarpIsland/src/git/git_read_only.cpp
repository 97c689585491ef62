#include "git/git_read_only.h"

namespace zarp::native_island {
namespace {

// Holds the empty value of every filter override; git reads an empty value
// as no command, and as false for "required".
constexpr const char* kEmptyValueVariable = "ZARP_GIT_EMPTY_VALUE";

}  // namespace

QStringList readOnlySwitches() {
  return {"--no-optional-locks", "-c", "core.fsmonitor=false", "-c", "log.showSignature=false"};
}

QMap<QString, QString> readOnlyEnvironment() {
  // An empty list of allowed protocols allows none, whatever the
  // repository's protocol.* settings say.
  return {{"GIT_ALLOW_PROTOCOL", ""}, {kEmptyValueVariable, ""}};
}

bool readsWorkingTree(const QStringList& arguments) {
  // "show" of "HEAD:path" streams the blob as stored, without filters.
  static const QStringList objectsOnly{
      "log", "show", "stash", "rev-parse", "for-each-ref", "show-ref", "check-ref-format", "config"};
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "-c" || argument == "-C") {
      ++i;  // the option's value
      continue;
    }
    if (argument.startsWith('-')) continue;
    return !objectsOnly.contains(argument);
  }
  return true;
}

QStringList filterDriverLookupArguments() { return {"config", "--null", "--name-only", "--get-regexp", "^filter\\."}; }

std::optional<QStringList> filterDriverNames(const QByteArray& lookupOutput) {
  QStringList drivers;
  for (const QByteArray& key : lookupOutput.split('\0')) {
    // "filter." + driver + "." + variable; git lower-cases only the outer parts.
    const qsizetype last = key.lastIndexOf('.');
    if (!key.startsWith("filter.") || last <= 7) continue;
    const QByteArray bytes = key.mid(7, last - 7);
    const QString driver = QString::fromUtf8(bytes);
    if (driver.toUtf8() != bytes) return std::nullopt;
    if (!drivers.contains(driver)) drivers << driver;
  }
  return drivers;
}

QStringList filterDriverOverrides(const QStringList& drivers) {
  QStringList switches;
  for (const QString& driver : drivers) {
    for (const char* variable : {"clean", "smudge", "process", "required"}) {
      switches << "--config-env=filter." + driver + '.' + variable + '=' + kEmptyValueVariable;
    }
  }
  return switches;
}

}  // namespace zarp::native_island
