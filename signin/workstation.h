// Who this workstation is, as the login record names it: its host name and
// the first IPv4 address that name resolves to.
#pragma once

#include <QString>

#include <array>

namespace nubora::signin {

struct Workstation {
    QString name; // host name, at most 255 characters
    QString ipv4; // dotted decimal
};

// The four bytes of an address in network order, as "%d.%d.%d.%d".
QString dottedQuad(const std::array<unsigned char, 4>& bytes);

// Throws Error when the host name cannot be had or does not resolve to an
// IPv4 address: a login record never goes without them.
Workstation lookupWorkstation();

} // namespace nubora::signin
