// What keeps the board's read-only git runs from starting programs that a
// repository names. The board reads every repository it lists every 2 s, on
// its own, and a repository's configuration and attributes are whatever its
// folder holds: a downloaded project can name a signature checker, content
// filters, a fsmonitor hook or a remote's upload-pack command. Read-only runs
// switch each of these off; runs the person starts (commit, stash apply, a
// stage) are left as the git command line runs them.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

// The switches every read-only run carries before "-C": no optional locks,
// no fsmonitor hook, no signature checks (log.showSignature would run
// gpg.program from "log", "show" and "stash list").
QStringList readOnlySwitches();

// The environment a read-only run adds: no transport at all, so a partial
// clone's lazy fetch of a missing object cannot start a remote's
// upload-pack or ssh command; and the empty value that the filter
// overrides below read.
QMap<QString, QString> readOnlyEnvironment();

// Whether a read-only run may read files of the working tree, where content
// filters apply: true unless its command (the first argument after git's own
// options) is one that reads only objects and refs ("log", "show", "stash"
// list and show, "rev-parse", "for-each-ref", "show-ref",
// "check-ref-format", "config"). Only these runs look their filters up.
bool readsWorkingTree(const QStringList& arguments);

// The run that lists the content filter drivers configured for a
// repository, in every scope git reads (includes too), NUL-separated names.
QStringList filterDriverLookupArguments();
// The driver names in that run's output ("filter.<driver>.<key>" entries);
// a driver's name may hold dots, "=" and spaces. Nothing when a name is not
// UTF-8: it could not be named back to git byte for byte.
std::optional<QStringList> filterDriverNames(const QByteArray& lookupOutput);
// The switches that leave each driver without a command: its clean, smudge
// and process commands empty and not required, so git takes the file's
// bytes as they are. They go through "--config-env" because a driver's
// name may hold "=", which "-c" would split at.
QStringList filterDriverOverrides(const QStringList& drivers);

}  // namespace zarp::native_island
