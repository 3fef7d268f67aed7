#include "profiles.h"

#include "profilesecret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <QTemporaryFile>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace nubora::signin {

namespace {

// The spaces the file's reader drops around names, keys and values: spaces
// and tabs only, so that any other byte of a value is kept.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One line of the file as read: its text without the LF (a CR before the LF
// stays, so that an untouched line is written back as it was), and what the
// line means.
struct Line {
    enum class Kind { Other, Header, Entry };
    QString text;
    Kind kind = Kind::Other;
    QString name;  // section of a header, key of an entry (trimmed)
    QString value; // value of an entry (trimmed)
};

Line parseLine(QString text)
{
    Line line;
    line.text = std::move(text);
    QStringView body = line.text;
    if (body.endsWith(u'\r'))
        body.chop(1);
    body = trimBlanks(body);
    if (body.startsWith(u'[')) {
        line.kind = Line::Kind::Header;
        QStringView name = body.sliced(1);
        const qsizetype close = name.indexOf(u']');
        if (close >= 0)
            name.truncate(close);
        line.name = trimBlanks(name).toString();
    } else if (!body.startsWith(u';')) {
        const qsizetype equals = body.indexOf(u'=');
        if (equals >= 0) {
            line.kind = Line::Kind::Entry;
            line.name = trimBlanks(body.first(equals)).toString();
            line.value = trimBlanks(body.sliced(equals + 1)).toString();
        }
    }
    return line;
}

// How the file's text is kept as bytes. Latin-1, unless the file starts
// with a byte order mark and decodes without error in the encoding the mark
// names: it is then read in that encoding and written back in it, mark
// included, so that a file saved by an editor that adds one still lists its
// profiles and keeps its form.
enum class Encoding { Latin1, Utf8, Utf16LE, Utf16BE };

struct Mark {
    Encoding encoding;
    QByteArrayView bytes;
    QStringConverter::Encoding converter;
};

const Mark kMarks[] = {
    {Encoding::Utf8, QByteArrayView("\xef\xbb\xbf", 3), QStringConverter::Utf8},
    {Encoding::Utf16LE, QByteArrayView("\xff\xfe", 2), QStringConverter::Utf16LE},
    {Encoding::Utf16BE, QByteArrayView("\xfe\xff", 2), QStringConverter::Utf16BE},
};

// The whole file as lines. 'terminated' tells whether the last line ends
// with LF: a file without a final line break keeps it so until its last line
// changes or a line is added after it. 'crlf' tells whether the file's
// first line break is CR LF: the lines nubora writes then end so too.
struct Document {
    std::vector<Line> lines;
    bool terminated = true;
    bool crlf = false;
    Encoding encoding = Encoding::Latin1;

    // A line as written into this file: with the CR of a CR LF file.
    Line written(const QString& text) const { return parseLine(crlf ? text + u'\r' : text); }

    void replace(size_t index, Line line)
    {
        lines[index] = std::move(line);
        if (index + 1 == lines.size())
            terminated = true;
    }

    void insert(size_t index, Line line)
    {
        // The unterminated last line gets its line break, as the file has them.
        if (index == lines.size() && !terminated && !lines.empty() && crlf && !lines.back().text.endsWith(u'\r'))
            lines.back().text += u'\r';
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
        if (index + 1 == lines.size())
            terminated = true;
    }

    // The lines [first, end) of the first section called 'name': its header
    // and everything up to the next header. Nothing when there is none.
    std::optional<std::pair<size_t, size_t>> section(QStringView name) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind != Line::Kind::Header || !sameName(lines[i].name, name))
                continue;
            size_t end = i + 1;
            while (end < lines.size() && lines[end].kind != Line::Kind::Header)
                ++end;
            return std::pair{i, end};
        }
        return std::nullopt;
    }

    const Line* entry(QStringView sectionName, QStringView key) const
    {
        const auto range = section(sectionName);
        if (!range)
            return nullptr;
        for (size_t i = range->first + 1; i < range->second; ++i) {
            if (lines[i].kind == Line::Kind::Entry && sameName(lines[i].name, key))
                return &lines[i];
        }
        return nullptr;
    }

    QByteArray bytes() const;
};

QByteArray encodeFile(const QString& text, Encoding encoding)
{
    for (const Mark& mark : kMarks) {
        if (mark.encoding != encoding)
            continue;
        QStringEncoder encode(mark.converter);
        return mark.bytes.toByteArray() + QByteArray(encode(text));
    }
    return text.toLatin1();
}

// The file's text, and how it is kept (see Encoding).
QString decodeFile(const QByteArray& bytes, Encoding& encoding)
{
    for (const Mark& mark : kMarks) {
        if (!bytes.startsWith(mark.bytes))
            continue;
        QStringDecoder decode(mark.converter, QStringConverter::Flag::Stateless);
        QString text = decode(QByteArrayView(bytes).sliced(mark.bytes.size()));
        if (decode.hasError())
            break;
        encoding = mark.encoding;
        return text;
    }
    encoding = Encoding::Latin1;
    return QString::fromLatin1(bytes);
}

QByteArray Document::bytes() const
{
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        if (i + 1 < lines.size() || terminated)
            text += u'\n';
    }
    QByteArray out = encodeFile(text, encoding);
    // A Latin-1 file that starts with the bytes of a mark (its first line is
    // no header then) may, once a line is changed, read as text of the
    // mark's encoding: it is then written in that encoding, mark and all,
    // so that every line reads back as it was.
    if (encoding == Encoding::Latin1 &&
        std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark& m) { return out.startsWith(m.bytes); })) {
        Encoding read = Encoding::Latin1;
        if (decodeFile(out, read) != text)
            for (const Mark& mark : kMarks)
                if (QByteArray marked = encodeFile(text, mark.encoding); decodeFile(marked, read) == text)
                    return marked;
    }
    return out;
}

QString readFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("No se puede leer el archivo de servidores %1: %2.")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#ifndef S_ISSOCK
#define S_ISSOCK(mode) false // Windows has no sockets in its file system
#endif
#ifndef S_ISBLK
#define S_ISBLK(mode) false
#endif

// Opens the file at 'path' for reading or writing: never waiting (a FIFO
// opens at once) and not inherited by programs nubora starts; on Windows
// in binary mode (the file's line ends are the document's own) and by its
// UTF-16 name, whatever the code page.
int openFile(const QString& path, int mode)
{
#ifdef _WIN32
    return ::_wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    mode | O_BINARY | O_NOINHERIT);
#else
    return ::open(QFile::encodeName(path).constData(), mode | O_NONBLOCK | O_CLOEXEC);
#endif
}

// Why what 'st' describes is not a file the profile list can be read from,
// or an empty string when it is one.
QString kindTrouble(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("es una carpeta, no un archivo");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("es una tubería (FIFO), no un archivo");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("es un dispositivo, no un archivo");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("es un socket, no un archivo");
    return QStringLiteral("no es un archivo común");
}

QString sizeTrouble()
{
    return QStringLiteral("pasa de %1 MiB, lo más que se lee de este archivo")
        .arg(kMaxProfileFileBytes / (qint64{1024} * 1024));
}

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The bytes of the file at 'path', or nothing when there is no file there.
// What is read is judged by the descriptor opened, not by a look at the
// path before: it never waits (a FIFO opens at once and is refused), only a
// regular file is read, and never more than kMaxProfileFileBytes of it,
// even when it grows while it is read.
std::optional<QByteArray> readFileBytes(const QString& path)
{
    const Descriptor fd(openFile(path, O_RDONLY));
    if (!fd) {
        const int error = errno;
        switch (error) {
        case ENOENT:  // also a link to nothing
        case ENOTDIR: // a file in the way of the folder
            return std::nullopt;
        case EACCES:
        case EPERM:
#ifdef _WIN32
            // Windows opens no folder as a file: it refuses it as if for rights.
            if (QFileInfo(path).isDir())
                throw ProfileFileError(readFailure(path, QStringLiteral("es una carpeta, no un archivo")));
#endif
            throw ProfileFileError(readFailure(path, QStringLiteral("no hay permiso para leerlo")));
        case ENXIO: { // a socket does not open
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
                throw ProfileFileError(readFailure(path, kindTrouble(st)));
            break;
        }
        default:
            break;
        }
        throw ProfileFileError(readFailure(path, QStringLiteral("no se pudo abrir (%1)").arg(systemReason(error))));
    }

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ProfileFileError(readFailure(path, QStringLiteral("no se pudo abrir (%1)").arg(systemReason(errno))));
    if (const QString trouble = kindTrouble(st); !trouble.isEmpty())
        throw ProfileFileError(readFailure(path, trouble));
    if (st.st_size > kMaxProfileFileBytes)
        throw ProfileFileError(readFailure(path, sizeTrouble()));

    // One byte past the limit tells a file that grew past it since fstat.
    constexpr qsizetype most = kMaxProfileFileBytes + 1;
    QByteArray bytes(std::min<qsizetype>(qsizetype(st.st_size) + 1, most), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got == most)
                break;
            bytes.resize(std::min(2 * got, most));
        }
        const ssize_t count = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw ProfileFileError(readFailure(path, QStringLiteral("falló la lectura (%1)").arg(systemReason(errno))));
        }
        if (count == 0)
            break;
        got += count;
    }
    if (got > kMaxProfileFileBytes)
        throw ProfileFileError(readFailure(path, sizeTrouble()));
    bytes.truncate(got);
    return bytes;
}

Document readDocument(const QString& path)
{
    Document document;
    std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes || bytes->isEmpty())
        return document;

    // Latin-1 gives every byte a character, so any file parses. The lines
    // are counted first, so that a file of many takes one allocation.
    document.lines.reserve(size_t(bytes->count('\n')) + 1);
    const QString text = decodeFile(*bytes, document.encoding);
    bytes.reset();
    if (const qsizetype lf = text.indexOf(u'\n'); lf > 0)
        document.crlf = text[lf - 1] == u'\r';
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            document.lines.push_back(parseLine(text.sliced(start)));
            document.terminated = false;
            break;
        }
        document.lines.push_back(parseLine(text.sliced(start, lf - start)));
        start = lf + 1;
    }
    return document;
}

// Writes 'bytes' over the file at 'path' itself, for a folder that takes no
// temporary file. Only a regular file that is already there is written, and
// it is opened without waiting: a FIFO put in its place since it was read
// fails to open for writing with no reader, and is never written to.
void writeInPlace(const QString& path, const QByteArray& bytes)
{
    const Descriptor fd(openFile(path, O_WRONLY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        throw ProfileFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    if (const QString trouble = kindTrouble(st); !trouble.isEmpty())
        throw ProfileFileError(QStringLiteral("No se puede guardar en el archivo de servidores %1: %2.")
                                   .arg(QDir::toNativeSeparators(path), trouble));
#ifdef _WIN32
    if (::_chsize_s(fd.get(), 0) != 0)
#else
    if (::ftruncate(fd.get(), 0) != 0)
#endif
        throw ProfileFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw ProfileFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
        done += count;
    }
}

// Whether the folder the save would put its temporary file in refuses new
// files to this user (the case of a shared folder where hosts.sfl alone is
// writable).
bool folderRefusesNewFiles(const QString& path)
{
    const QFileInfo info(path);
    // The save replaces the file a link points to, in that file's folder.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
#ifdef _WIN32
    // Windows tells a folder's rights only by trying them (its access()
    // reads the read-only attribute alone): the installed program's folder
    // takes no new file from a user, its hosts.sfl alone is theirs to change.
    QTemporaryFile probe(QFileInfo(target).absolutePath() + QStringLiteral("/.hosts.sfl.XXXXXX"));
    return !probe.open() && probe.error() == QFileDevice::OpenError;
#else
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::access(folder.constData(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM);
#endif
}

void writeDocument(const QString& path, const Document& document)
{
    const QByteArray bytes = document.bytes();
    // A file the next read would refuse is not written: the profiles it
    // holds would all drop out of the list.
    if (bytes.size() > kMaxProfileFileBytes)
        throw ProfileFileError(QStringLiteral("No se puede guardar en el archivo de servidores %1: pasaría de %2 MiB, "
                                              "lo más que se lee de este archivo.")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(kMaxProfileFileBytes / (qint64{1024} * 1024)));
    // Through a temporary file, renamed over the old one at commit: nothing
    // opens the old file itself, whatever it has become. Unbuffered, so
    // that a short write (a full disk) shows in write()'s count: a buffered
    // write that comes up short at commit still reports success here, and
    // would replace the file by a truncated copy.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw ProfileFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // A folder that takes no temporary file still lets a writable file be
    // written directly.
    if (!folderRefusesNewFiles(path))
        throw ProfileFileError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    writeInPlace(path, bytes);
}

// Why 'text' cannot be a line's value (or key, or section name), or an empty
// string when it can. 'showCharacter' is false for a password, whose
// characters never appear in a message.
QString lineTrouble(QStringView text, bool showCharacter)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r')
            return QStringLiteral("lleva un salto de línea");
        if (c == u'\0')
            return QStringLiteral("lleva un carácter nulo");
        if (c.unicode() > 0xff) {
            if (!showCharacter)
                return QStringLiteral("lleva un carácter que el archivo no puede guardar (solo admite Latin-1)");
            return QStringLiteral("lleva el carácter «%1», que el archivo no puede guardar (solo admite Latin-1)")
                .arg(c.isSurrogate() ? QStringLiteral("?") : QString(c));
        }
    }
    return {};
}

// Why a password cannot be saved, or an empty string when it can: the
// rules of lineTrouble() on its UTF-8 bytes, none of its characters named.
QString passwordTrouble(const data::Secret& password)
{
    for (const unsigned char b : password.view()) {
        if (b == '\n' || b == '\r')
            return QStringLiteral("lleva un salto de línea");
        if (b == 0)
            return QStringLiteral("lleva un carácter nulo");
        // A character past U+00FF starts with a byte of 0xC4 or more.
        if (b >= 0xC4)
            return QStringLiteral("lleva un carácter que el archivo no puede guardar (solo admite Latin-1)");
    }
    return {};
}

// Why 'key' cannot be a key of the file, or an empty string when it can. A
// key is never read back as a section, a comment or a shorter key.
QString keyTrouble(QStringView key)
{
    QString trouble = lineTrouble(key, true);
    if (!trouble.isEmpty())
        return trouble;
    if (key.contains(u'='))
        return QStringLiteral("lleva el signo «=»");
    const QStringView trimmed = trimBlanks(key);
    if (trimmed.startsWith(u'[') || trimmed.startsWith(u';'))
        return QStringLiteral("empieza con «%1»").arg(trimmed.first(1));
    return {};
}

QString sectionTrouble(QStringView section)
{
    QString trouble = lineTrouble(section, true);
    if (trouble.isEmpty() && section.contains(u']'))
        trouble = QStringLiteral("lleva el signo «]»");
    return trouble;
}

[[noreturn]] void refuse(const QString& what, const QString& trouble)
{
    throw ProfileFileError(
        QStringLiteral("No se puede guardar en el archivo de servidores: %1 %2.").arg(what, trouble));
}

void checkEntry(const QString& section, const QString& key, const QString& value)
{
    if (const QString trouble = sectionTrouble(section); !trouble.isEmpty())
        refuse(QStringLiteral("el nombre de la sección"), trouble);
    if (const QString trouble = keyTrouble(key); !trouble.isEmpty())
        refuse(QStringLiteral("la clave de la sección «%1»").arg(section), trouble);
    if (const QString trouble = lineTrouble(value, section.compare(kPasswordSection, Qt::CaseInsensitive) != 0);
        !trouble.isEmpty())
        refuse(QStringLiteral("el valor de «%1» en la sección «%2»").arg(key, section), trouble);
}

} // namespace

TypedHosts splitHosts(const QString& typed)
{
    if (!typed.contains(u','))
        return {typed, {}};
    const QStringList parts = typed.split(u',');
    TypedHosts hosts{parts.first().trimmed(), {}};
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (const QString host = parts[i].trimmed(); !host.isEmpty())
            hosts.others << host;
    return hosts;
}

QString profileKey(const QString& host, const QString& user)
{
    return QStringLiteral("--") + host + u'-' + user + QStringLiteral("--#");
}

QString profilesPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/hosts.sfl"); }

QString trustedCertificatesPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/hosts-ca.pem"); }

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

QStringList ProfileFile::keys(const QString& section) const
{
    const Document document = readDocument(path_);
    QStringList keys;
    const auto range = document.section(trimBlanks(section));
    if (!range)
        return keys;
    // A key written twice is one key: the first counts. The names seen so
    // far are kept case-folded, which is how sameName() compares them, so
    // that a file of many keys lists in one pass.
    QSet<QString> seen;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        const Line& line = document.lines[i];
        if (line.kind != Line::Kind::Entry)
            continue;
        const qsizetype before = seen.size();
        seen.insert(line.name.toCaseFolded());
        if (seen.size() != before)
            keys.append(line.name);
    }
    return keys;
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const Document document = readDocument(path_);
    const Line* line = document.entry(trimBlanks(section), trimBlanks(key));
    return line ? line->value : fallback;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    checkEntry(section, key, value);
    Document document = readDocument(path_);
    Line entry = document.written(key + u'=' + value);

    const auto range = document.section(trimBlanks(section));
    if (!range) {
        document.insert(document.lines.size(), document.written(u'[' + section + u']'));
        document.insert(document.lines.size(), std::move(entry));
        writeDocument(path_, document);
        return;
    }
    size_t insertAt = range->first + 1;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        const Line& line = document.lines[i];
        if (line.kind != Line::Kind::Entry)
            continue;
        if (sameName(line.name, entry.name)) {
            document.replace(i, std::move(entry));
            writeDocument(path_, document);
            return;
        }
        insertAt = i + 1;
    }
    document.insert(insertAt, std::move(entry));
    writeDocument(path_, document);
}

ServerProfile ProfileFile::readProfile(const QString& key) const
{
    const QString missing = QStringLiteral("*");
    ServerProfile profile;
    profile.host = readString(kHostSection, key, missing);
    profile.user = readString(kUserSection, key, missing);
    profile.password = revealPassword(readString(kPasswordSection, key, missing));
    profile.port = readString(kPortSection, key, missing);
    profile.database = readString(kDatabaseSection, key, missing);
    for (const QString& host : readString(kOtherHostsSection, key, QString()).split(u','))
        if (const QString trimmed = host.trimmed(); !trimmed.isEmpty())
            profile.otherHosts << trimmed;
    return profile;
}

void ProfileFile::saveProfile(const ServerProfile& profile)
{
    const QString key = profileKey(profile.host, profile.user);
    const struct {
        QString what;
        const QString& value;
    } fields[] = {
        {QStringLiteral("el servidor"), profile.host},
        {QStringLiteral("el usuario"), profile.user},
        {QStringLiteral("el puerto"), profile.port},
        {QStringLiteral("la base de datos"), profile.database},
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        // In the order a save writes them: the password after the user.
        if (i == 2) {
            if (const QString trouble = passwordTrouble(profile.password); !trouble.isEmpty())
                refuse(QStringLiteral("la contraseña"), trouble);
        }
        if (const QString trouble = lineTrouble(fields[i].value, true); !trouble.isEmpty())
            refuse(fields[i].what, trouble);
    }
    // Host and user make the key, which cannot hold "=".
    for (const auto* field : {&fields[0], &fields[1]}) {
        if (field->value.contains(u'='))
            refuse(field->what,
                   QStringLiteral("lleva el signo «=», que el archivo no admite en el servidor ni en el usuario"));
    }
    for (const QString& host : profile.otherHosts) {
        if (const QString trouble = lineTrouble(host, true); !trouble.isEmpty())
            refuse(QStringLiteral("el servidor adicional «%1»").arg(host), trouble);
        if (host.contains(u','))
            refuse(QStringLiteral("el servidor adicional «%1»").arg(host),
                   QStringLiteral("lleva una coma, que separa un servidor del siguiente"));
    }
    const QString otherHosts = profile.otherHosts.join(u',');
    const bool hadOtherHosts = !otherHosts.isEmpty() || !readString(kOtherHostsSection, key, QString()).isEmpty();
    // Protected before the first write, so that a key file that cannot be
    // made changes nothing either.
    const QString storedPassword = protectPassword(profile.password);

    writeString(kHostSection, key, profile.host);
    writeString(kUserSection, key, profile.user);
    writeString(kPasswordSection, key, storedPassword);
    writeString(kPortSection, key, profile.port);
    writeString(kDatabaseSection, key, profile.database);
    if (hadOtherHosts)
        writeString(kOtherHostsSection, key, otherHosts);
}

} // namespace nubora::signin
