#include "workstation.h"

#include "error.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace nubora::signin {

QString dottedQuad(const std::array<unsigned char, 4>& bytes)
{
    return QString::asprintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

Workstation lookupWorkstation()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        throw Error(QStringLiteral("No se pudo obtener el nombre de este equipo: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    name[sizeof name - 1] = '\0';   // the name ends at the first zero
    if (name[0] == '\0')
        throw Error(QStringLiteral("Este equipo no tiene nombre de red."));
    const QString host = QString::fromLocal8Bit(name);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name, nullptr, &hints, &found);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    if (status != 0 || !found)
        throw Error(QStringLiteral("No se pudo obtener la dirección IPv4 del equipo «%1»: %2")
                        .arg(host, QString::fromLocal8Bit(gai_strerror(status))));
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), &address->sin_addr.s_addr, 4);   // network order, first byte first
    return {host, dottedQuad(bytes)};
}

} // namespace nubora::signin
