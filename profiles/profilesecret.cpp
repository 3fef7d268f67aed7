#include "profilesecret.h"

#include "profileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>

// After windows.h, whose types it uses.
#include <dpapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nubora::signin {

namespace {

// The account's key, wiped when it goes out of scope.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    static constexpr size_t size() { return crypto_secretbox_KEYBYTES; }

private:
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes_{};
};

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOSPC:
        return QStringLiteral("no queda espacio en el disco");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR:
        return QStringLiteral("es una carpeta");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// 'what' names the action and the file, as in "leer el archivo de claves
// de los servidores %1".
[[noreturn]] void keyFileFailure(const QString& what, const QString& path, int error)
{
    throw ProfileFileError(
        QStringLiteral("No se puede %1: %2.").arg(what.arg(QDir::toNativeSeparators(path)), systemReason(error)));
}

const QString kReadKeyFile = QStringLiteral("leer el archivo de claves de los servidores %1");
const QString kMakeKeyFile = QStringLiteral("crear el archivo de claves de los servidores %1");

void initSodium()
{
    if (sodium_init() < 0)
        throw ProfileFileError(QStringLiteral("No se puede iniciar el cifrado de las contraseñas de los servidores."));
}

QString unreadableStoredFailure()
{
    return QStringLiteral("La contraseña guardada de este servidor no se puede leer en esta cuenta de usuario. "
                          "Guarde el servidor de nuevo con «Agregar Servidor».");
}

#ifdef _WIN32

// On Windows the key file holds the key sealed by the system's data
// protection for this user account (DPAPI): a copy of the file is of no use
// to another account or on another computer, nor is the folder's access list
// all that keeps the key. The file lives in the account's local application
// data, which Windows keeps to the account, SYSTEM and the administrators.

QString windowsReason(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return QStringLiteral("no hay permiso");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("el disco es de solo lectura");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("no queda espacio en el disco");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    default:
        return QStringLiteral("error %1 de Windows").arg(error);
    }
}

[[noreturn]] void windowsKeyFileFailure(const QString& what, const QString& path, DWORD error)
{
    throw ProfileFileError(
        QStringLiteral("No se puede %1: %2.").arg(what.arg(QDir::toNativeSeparators(path)), windowsReason(error)));
}

const wchar_t* wide(const QString& path) { return reinterpret_cast<const wchar_t*>(path.utf16()); }

// A blob LocalAlloc'ed by the data protection, wiped and freed.
struct SealedBlob {
    DATA_BLOB blob{};
    SealedBlob() = default;
    SealedBlob(const SealedBlob&) = delete;
    SealedBlob& operator=(const SealedBlob&) = delete;
    ~SealedBlob()
    {
        if (blob.pbData) {
            sodium_memzero(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

// The text the data protection mixes in: a key sealed for another program
// does not open as nubora's.
DATA_BLOB keyPurpose()
{
    static const char purpose[] = "nubora hosts.key";
    return {DWORD(sizeof purpose - 1), reinterpret_cast<BYTE*>(const_cast<char*>(purpose))};
}

// Reads the key file into 'key'. False when there is no key file.
bool readKey(const QString& path, Key& key)
{
    const QString native = QDir::toNativeSeparators(path);
    // A key file that another nubora is just moving into place refuses to
    // open for a moment: tried again a few times before that counts.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 20; ++attempt) {
        file = CreateFileW(wide(native), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE ||
            (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED))
            break;
        Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) // no key, or not even its folder
            return false;
        windowsKeyFileFailure(kReadKeyFile, path, error);
    }
    // A sealed key is a few hundred bytes; anything much larger is no key file.
    std::array<unsigned char, 4096> buffer{};
    DWORD got = 0;
    const BOOL read = ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr);
    const DWORD error = read ? 0 : GetLastError();
    CloseHandle(file);
    if (!read)
        windowsKeyFileFailure(kReadKeyFile, path, error);

    DATA_BLOB sealed{got, buffer.data()};
    DATA_BLOB purpose = keyPurpose();
    SealedBlob plain;
    const bool opened = got < buffer.size() && CryptUnprotectData(&sealed, nullptr, &purpose, nullptr, nullptr,
                                                                  CRYPTPROTECT_UI_FORBIDDEN, &plain.blob);
    if (!opened || plain.blob.cbData != Key::size())
        throw ProfileFileError(
            QStringLiteral("El archivo de claves de los servidores %1 está dañado o no es de esta cuenta de usuario. "
                           "Bórrelo y guarde de nuevo los servidores con «Agregar Servidor».")
                .arg(QDir::toNativeSeparators(path)));
    std::memcpy(key.data(), plain.blob.pbData, Key::size());
    return true;
}

// Makes a new key file, unless another process makes one first: the sealed
// key is written whole to a file of its own and then moved to the key
// file's name, which fails when that name exists.
void makeKey(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        windowsKeyFileFailure(QStringLiteral("crear la carpeta del archivo de claves de los servidores %1"), folder,
                              GetLastError());

    SealedBlob sealed;
    {
        Key key;
        randombytes_buf(key.data(), Key::size());
        DATA_BLOB plain{DWORD(Key::size()), key.data()};
        DATA_BLOB purpose = keyPurpose();
        if (!CryptProtectData(&plain, L"nubora", &purpose, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed.blob))
            windowsKeyFileFailure(kMakeKeyFile, path, GetLastError());
    }

    // A name of its own for each maker, threads of one process too.
    const QString temp = QDir::toNativeSeparators(folder + QStringLiteral("/.hosts.key.%1%2")
                                                               .arg(randombytes_random(), 8, 16, QChar(u'0'))
                                                               .arg(randombytes_random(), 8, 16, QChar(u'0')));
    HANDLE file = CreateFileW(wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        windowsKeyFileFailure(kMakeKeyFile, path, GetLastError());
    DWORD written = 0;
    DWORD error = 0;
    if (!WriteFile(file, sealed.blob.pbData, sealed.blob.cbData, &written, nullptr) || written != sealed.blob.cbData ||
        !FlushFileBuffers(file))
        error = GetLastError();
    CloseHandle(file);
    // Without MOVEFILE_REPLACE_EXISTING: a key file made first by another
    // nubora stays, and this one's key is dropped.
    if (error == 0 && !MoveFileExW(wide(temp), wide(QDir::toNativeSeparators(path)), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
            GetFileAttributesW(wide(QDir::toNativeSeparators(path))) != INVALID_FILE_ATTRIBUTES)
            error = 0;
    }
    DeleteFileW(wide(temp));
    if (error != 0)
        windowsKeyFileFailure(kMakeKeyFile, path, error);
}

#else

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the key file into 'key'. False when there is no key file.
bool readKey(const QString& path, Key& key)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        keyFileFailure(kReadKeyFile, path, errno);
    }
    // One byte more than a key, to tell a longer file.
    std::array<unsigned char, Key::size() + 1> buffer{};
    size_t got = 0;
    int error = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error == 0 && got == Key::size())
        std::memcpy(key.data(), buffer.data(), Key::size());
    sodium_memzero(buffer.data(), buffer.size());
    if (error != 0)
        keyFileFailure(kReadKeyFile, path, error);
    if (got != Key::size())
        throw ProfileFileError(
            QStringLiteral("El archivo de claves de los servidores %1 está dañado: no tiene el tamaño de una clave. "
                           "Bórrelo y guarde de nuevo los servidores con «Agregar Servidor».")
                .arg(QDir::toNativeSeparators(path)));
    return true;
}

// Makes the folder of the key file, only the user's, when it is missing.
void makeKeyFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    QDir().mkpath(info.absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        keyFileFailure(QStringLiteral("crear la carpeta del archivo de claves de los servidores %1"), folder, errno);
}

// Makes a new key file, unless another process makes one first: the key is
// written whole to a file of its own and then linked to the key file's name,
// which fails when that name exists. Either way, the key file is complete
// when it appears.
void makeKey(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    makeKeyFolder(folder);

    QByteArray tempName = QFile::encodeName(folder + QStringLiteral("/.hosts.key.XXXXXX"));
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        keyFileFailure(kMakeKeyFile, path, errno);
    int error = 0;
    {
        Key key;
        randombytes_buf(key.data(), Key::size());
        if (::fchmod(fd, 0600) != 0 || !writeAll(fd, key.data(), Key::size()) || ::fsync(fd) != 0)
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::link(tempName.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        error = errno;
    ::unlink(tempName.constData());
    if (error != 0)
        keyFileFailure(kMakeKeyFile, path, error);
}

#endif

void loadKey(Key& key, bool create)
{
    const QString path = profileKeyPath();
    if (readKey(path, key))
        return;
    if (!create)
        throw ProfileFileError(
            QStringLiteral("La contraseña guardada de este servidor no se puede leer en esta cuenta de usuario: "
                           "falta el archivo de claves %1. Guarde el servidor de nuevo con «Agregar Servidor».")
                .arg(QDir::toNativeSeparators(path)));
    makeKey(path);
    if (!readKey(path, key))
        keyFileFailure(kReadKeyFile, path, ENOENT);
}

constexpr auto kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

} // namespace

QString profileKeyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/hosts.key");
}

bool isProtected(const QString& stored) { return stored.startsWith(kProtectedPrefix); }

QString protectPassword(const data::Secret& password)
{
    initSodium();
    Key key;
    loadKey(key, true);

    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, password.bytes(), password.size(), nonce, key.data());

    QByteArray text(static_cast<qsizetype>(sodium_base64_ENCODED_LEN(sealed.size(), kBase64)), '\0');
    sodium_bin2base64(text.data(), static_cast<size_t>(text.size()), sealed.data(), sealed.size(), kBase64);
    text.truncate(static_cast<qsizetype>(std::strlen(text.constData())));
    return kProtectedPrefix + QString::fromLatin1(text);
}

data::Secret revealPassword(const QString& stored)
{
    if (!isProtected(stored))
        return data::Secret(stored);
    initSodium();

    const QByteArray text = stored.sliced(kProtectedPrefix.size()).toLatin1();
    std::vector<unsigned char> sealed(static_cast<size_t>(text.size()) * 3 / 4 + 1);
    size_t sealedSize = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.constData(), static_cast<size_t>(text.size()), nullptr,
                          &sealedSize, &end, kBase64) != 0 ||
        end != text.constData() + text.size() || sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw ProfileFileError(unreadableStoredFailure());

    Key key;
    loadKey(key, false);
    const unsigned char* nonce = sealed.data();
    const unsigned char* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const size_t cipherSize = sealedSize - crypto_secretbox_NONCEBYTES;
    data::Secret plain = data::Secret::ofSize(cipherSize - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.buffer()), cipher, cipherSize, nonce,
                                   key.data()) != 0)
        throw ProfileFileError(unreadableStoredFailure());
    return plain;
}

} // namespace nubora::signin
