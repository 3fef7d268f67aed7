// nubora-saveprofile FILE HOST USER PORT DATABASE
//
// Saves one server profile into the profile file FILE, its password
// protected with this account's key, as the server window does. The
// password is the first line of standard input, so that it never shows in
// a process list. HOST may name the further hosts of a cluster after the
// first, separated by commas, as the server window's host field does.
#include "profiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The key file's folder is named after the program, as nubora's is.
    QCoreApplication::setApplicationName(QStringLiteral("nubora"));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fputs("usage: nubora-saveprofile FILE HOST USER PORT DATABASE  (password on standard input)\n", stderr);
        return 1;
    }

    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const nubora::signin::TypedHosts hosts = nubora::signin::splitHosts(args[2]);
    nubora::signin::ServerProfile profile{hosts.host, args[3], nubora::data::Secret(std::string_view(line)),
                                          args[4],    args[5], hosts.others};
    nubora::data::wipe(line.data(), line.size());

    try {
        nubora::signin::ProfileFile(args[1]).saveProfile(profile);
    } catch (const nubora::Error& error) {
        std::fprintf(stderr, "nubora-saveprofile: %s\n", error.what());
        return 1;
    }
    return 0;
}
