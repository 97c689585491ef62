// Remote hosts as the user lists them: the host entries of the preference,
// the label a host's sessions carry, the home folders the hosts reported at
// deployment ("ssh-homes.json" in the hook folder) and the status texts
// shown per host. Pure functions and plain file reads; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

#include "zarp/base/json.h"

namespace zarp::native_island {

// Host entries separated by commas, spaces, tabs or line feeds. An entry is
// kept only when it cannot be taken for an ssh option and cannot break the
// quotes it is put between: it does not start with "-" and holds letters,
// digits and ".", "_", "-", "@", ":" alone. Repeats go, the first one stays.
QStringList parseSSHHosts(const QString& text);

// What the host's hook script puts into its envelopes: the entry after its
// last "@".
QString sshHostLabel(const QString& host);

// A home folder a host printed is put between single quotes in a shell
// command and into ssh's "-R remote:local" forward: it is used only when it
// is absolute and holds no quote, colon, white space or control character.
bool usableRemoteHome(const QString& home);

// Host entry to home folder; a missing or unreadable file, or one that is
// not an object of texts, is empty, and homes that are not usable are left
// out.
using RemoteHomes = std::map<QString, QString>;
QString remoteHomesFile(const QString& home);
RemoteHomes readRemoteHomes(const QString& file);
// Atomically, 0600 in a 0700 folder; false when it could not be written.
bool writeRemoteHomes(const RemoteHomes& homes, const QString& file);

// The status texts of a host, in the island's language.
namespace remote_status {
QString deploying();
QString deployed();
QString noPython();
// `output` is ssh's combined output, made one line of at most 120
// characters.
QString failed(const QString& output);
QString connected();
QString cannotStart();
QString disconnected();
QString timedOut();
}  // namespace remote_status

}  // namespace zarp::native_island
