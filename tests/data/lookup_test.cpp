// db1's connect does not wait on a name service that never answers for
// longer than the lookup limit. The silent name service is a UDP socket
// that reads nothing, in a network and mount namespace of a child process
// of this binary whose resolver configuration points at it.
#include "data_fixture.h"
#include "messages.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using nubora::data::Connection;
using nubora::test::errorOf;

namespace {

const char* kChildVariable = "NUBORA_SILENT_RESOLVER";
const char* kSilentHost = "servidor-caja.sin-respuesta.example";

// Brings up the namespace's loopback and listens where the resolver asks.
bool silentNameService()
{
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    const bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    close(control);
    if (!up)
        return false;
    const int service = socket(AF_INET, SOCK_DGRAM, 0); // kept open and never read until the process ends
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(service, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Runs only in the child that the test below starts.
TEST(SilentNameServiceChild, ConnectGivesUpAtTheLookupLimit)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "run by NameLookup.IsBoundedWhenTheNameServiceNeverAnswers";
    ASSERT_TRUE(silentNameService());
    Connection db;
    db.setHost(QString::fromLatin1(kSilentHost));
    db.setLogin(QStringLiteral("caja1"));
    const auto start = std::chrono::steady_clock::now();
    const std::string message = errorOf([&] { db.open(); });
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(message,
              nubora::data::messages::lookupTimedOut(QString::fromLatin1(kSilentHost), Connection::kLookupTimeout)
                  .toStdString());
    EXPECT_GE(waited, Connection::kLookupTimeout - 0.5);
    EXPECT_LT(waited, Connection::kLookupTimeout + 2.0);
    EXPECT_FALSE(db.isConnected());
}

TEST(NameLookup, IsBoundedWhenTheNameServiceNeverAnswers)
{
    if (std::system("unshare -rmn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine gives no user namespaces for the silent name service";
    char folder[] = "/tmp/nblookup.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string resolv = std::string(folder) + "/resolv.conf", output = std::string(folder) + "/out";
    // The resolver's own patience is far longer than the limit.
    std::ofstream(resolv) << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = std::string(kChildVariable) + "=1 unshare -rmn sh -c 'mount --bind " + resolv +
                                " /etc/resolv.conf && exec \"" + self +
                                "\" --gtest_filter=SilentNameServiceChild.*' >" + output + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    [[maybe_unused]] const int removed = std::system(("rm -rf " + std::string(folder)).c_str());
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
}

} // namespace
