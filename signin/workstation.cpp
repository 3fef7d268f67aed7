/*
 * Finds this machine's host name and resolves it to an IPv4 address, returning both or throwing
 * Error. The preprocessor picks the Windows or POSIX headers and error texts, while the lookup
 * itself is shared: read the name, resolve it, copy the first result's four bytes and format them.
 */
#include "workstation.h"

#include "error.h"
#include "socketlibrary.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>

namespace nubora::signin {

QString dottedQuad(const std::array<unsigned char, 4>& bytes)
{
    // An unsigned char widens to int without a sign, so a byte of 200 prints as 200.
    return QString::asprintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

namespace {

#ifdef _WIN32
// Windows' socket library, started (version 2.0) for the lookup and
// cleaned up after it.
class SocketLibrary : public data::SocketLibrary {
public:
    SocketLibrary() : data::SocketLibrary(MAKEWORD(2, 0))
    {
        if (status() != 0)
            throw Error(QStringLiteral("No se pudo iniciar la biblioteca de red de Windows (error %1).").arg(status()));
    }
};

QString lastSystemError() { return QStringLiteral("error %1 de Windows").arg(WSAGetLastError()); }
QString resolverReason(int status) { return QString::fromLocal8Bit(gai_strerrorA(status)); }
#else
QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
// getaddrinfo returns its own codes, which need gai_strerror rather than the texts for errno.
QString resolverReason(int status) { return QString::fromLocal8Bit(gai_strerror(status)); }
#endif

} // namespace

Workstation lookupWorkstation()
{
#ifdef _WIN32
    // Declared first, so it is destroyed last, after the address list is freed.
    const SocketLibrary sockets;
#endif
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        throw Error(QStringLiteral("No se pudo obtener el nombre de este equipo: %1").arg(lastSystemError()));
    name[sizeof name - 1] = '\0'; // the name ends at the first zero
    if (name[0] == '\0')
        throw Error(QStringLiteral("Este equipo no tiene nombre de red."));
    const QString host = QString::fromLocal8Bit(name);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name, nullptr, &hints, &found);
    // Frees the list on the throw below too; a null list is left alone.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    if (status != 0 || !found)
        throw Error(QStringLiteral("No se pudo obtener la dirección IPv4 del equipo «%1»: %2")
                        .arg(host, resolverReason(status)));
    // AF_INET in the hints is what makes this cast to sockaddr_in valid.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), &address->sin_addr.s_addr, 4); // network order, first byte first
    return {host, dottedQuad(bytes)};
}

} // namespace nubora::signin
