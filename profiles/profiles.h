// The workstation's list of MySQL servers: hosts.sfl, an INI text file in
// the folder of the running executable.
//
// The file has five sections, "Host", "Usuario", "Password", "Puerto" and
// "Base"; a server profile is one key present in all five, built from host
// and user as "--" + host + "-" + user + "--#". The list of profiles is the
// keys of "Host" in file order.
//
// A profile of a cluster names further hosts, its other nodes, in a sixth
// section of their own, "Nodos", under the same key: the hosts after the
// first, separated by commas ("192.168.1.11,192.168.1.12:3307"), a host
// with a port of its own as host:port. "Host" keeps the first host alone,
// and the key is built from it, so that a nubora that knows only the five
// sections lists the profile, reads its five values and connects to the
// first host as ever: it never looks for a section it does not know, and
// keeps its lines as they are when it saves the profile again. A profile
// without further hosts writes no "Nodos" entry.
//
// The rules the file keeps, which no INI library keeps together (QSettings
// sorts keys and escapes values):
//   * sections and keys are matched without regard to letter case; the
//     first matching section and, inside it, the first matching key count;
//   * a key new to a section is appended at the end of that section, a
//     known key has its value replaced in place, a missing section is
//     appended at the end of the file;
//   * entries are written "key=value": no spaces around "=", no quotes;
//     on reading, spaces around key and value are dropped, lines starting
//     with ";" and lines without "=" mean nothing, and are kept as they are
//     when the file is rewritten;
//   * the text is Latin-1, lines end with LF (CR LF is read as well);
//   * nothing is cached: every read reads the file, every write rewrites it
//     at once (through a temporary file where the folder allows one);
//   * only a regular file is read (a link to one is followed), and only up
//     to kMaxProfileFileBytes: a folder, a FIFO, a device or a socket in its
//     place, or a larger file, throws naming the file, and a write never
//     goes through one of them;
//   * any bytes read give some list and some values: no crash, no hang.
#pragma once

#include "profileerror.h"
#include "secret.h"

#include <QString>
#include <QStringList>

namespace nubora::signin {

struct ServerProfile {
    QString host;
    QString user;
    data::Secret password; // as typed; the file holds it protected
    QString port;
    QString database;
    // The further hosts of the same cluster, in the order they are tried
    // after 'host' (data::Connection::setOtherHosts).
    QStringList otherHosts = {};
    bool operator==(const ServerProfile&) const = default;
};

// What the host field holds, as typed: the first host and the further ones,
// separated by commas, which no host name or address can hold. Each host
// loses the blanks around it and an empty one is dropped; a text without a
// comma is the one host, as it stands.
struct TypedHosts {
    QString host;
    QStringList others;
};
TypedHosts splitHosts(const QString& typed);

// The section names, in the order a save writes them.
inline const QString kHostSection = QStringLiteral("Host");
inline const QString kUserSection = QStringLiteral("Usuario");
inline const QString kPasswordSection = QStringLiteral("Password");
inline const QString kPortSection = QStringLiteral("Puerto");
inline const QString kDatabaseSection = QStringLiteral("Base");
// The further hosts of a cluster's profile (above); not one of the five.
inline const QString kOtherHostsSection = QStringLiteral("Nodos");

// The largest hosts.sfl that is read or written, in bytes: 32 MiB. A
// profile as the server window saves it takes about 250 bytes over the five
// sections, and some 400 with long host names, so this holds well over
// 60,000 profiles; a file that is not a profile list at all (a log put in
// its place) is refused before a read of it holds more than about 400 MB of
// memory or takes more than about half a second. A write that would make
// the file larger is refused, so that a saved file always reads.
inline constexpr qint64 kMaxProfileFileBytes = qint64{32} * 1024 * 1024;

// "--" + host + "-" + user + "--#".
QString profileKey(const QString& host, const QString& user);

// The folder of the running executable, with its trailing separator,
// followed by "hosts.sfl".
QString profilesPath();

// Beside hosts.sfl, "hosts-ca.pem": where a workstation may keep the
// certificates (PEM) that its servers' certificates must be signed by.
// Without the file a server's certificate is not checked.
QString trustedCertificatesPath();

class ProfileFile {
public:
    explicit ProfileFile(QString path);
    const QString& path() const { return path_; }

    // The keys of 'section' in file order. A missing file or section gives
    // an empty list; a file that exists but cannot be read throws, as does
    // anything but a regular file in its place, or a file larger than
    // kMaxProfileFileBytes.
    QStringList keys(const QString& section) const;

    // The value of 'key' in 'section', or 'fallback' when either is
    // missing (or the file is). A file that cannot be read throws.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;

    // Sets the value of 'key' in 'section', creating the file, the section
    // and the key as needed, and writes the file at once. A refused write
    // throws "Unable to write to <path>". A value with a line break or a
    // NUL, a key with "=", a character outside Latin-1, or a file that
    // cannot be read or would grow past kMaxProfileFileBytes is refused
    // before anything is written.
    void writeString(const QString& section, const QString& key, const QString& value);

    // The five values of a profile, each "*" when missing; the password
    // turned back from its protected form (a value kept as typed is taken
    // as it is). And the further hosts of a cluster's profile, none when
    // the profile has no "Nodos" entry.
    ServerProfile readProfile(const QString& key) const;

    // Writes host, user, protected password, port and database under the
    // profile's key, in that order, then its further hosts, if it has any
    // or the key had some (they are then emptied). Every value is checked before the first
    // write, so a value the file cannot hold changes nothing; a refused
    // write ends the save at that field.
    void saveProfile(const ServerProfile& profile);

private:
    QString path_;
};

} // namespace nubora::signin
