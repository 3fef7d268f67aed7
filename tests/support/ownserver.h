// A MariaDB server of one test binary's own, for tests that stop, start,
// kill or hang the server under a running nubora: the shared server of
// tools/test serves every other binary at the same time and must not be
// touched.
//
// Made by tools/dbserver in a fresh folder under /tmp on first use, with an
// account of random password and the database nbt_own in the run's shape
// (testdb.h); removed when the binary ends. instance() offers TLS, as
// the demo's and the tests' servers do; withoutTls() is a server that
// offers none.
#pragma once

#include "testdb.h"

#include <string>

namespace nubora::test {

class OwnServer {
public:
    static OwnServer& instance();
    static OwnServer& withoutTls();
    // One with every log the server writes on, as files in folder() +
    // "/data": general.log, slow.log (every statement, those inside stored
    // programs too), the binary log binlog.* and the audit plugin's
    // audit.log (server_audit: connections, queries, tables).
    static OwnServer& withLogs();
    ~OwnServer();

    const ServerAccess& access() const { return access_; }
    static std::string database() { return "nbt_own"; }
    SqlConnection connect(const std::string& charset = "latin1");

    void stop();   // a clean shutdown
    void start();  // again, on the same port and data
    void kill();   // SIGKILL: the server dies without a word
    void hang();   // SIGSTOP: connections stay open, nothing answers
    void resume(); // SIGCONT
    bool isRunning();

    // The server's folder, and a script run by its administrator (SET
    // GLOBAL and the like, which the account may not).
    const std::string& folder() const { return dir_; }
    void administer(const std::string& sql) const;

private:
    explicit OwnServer(std::string options);
    int pid() const;
    void dbserver(const std::string& command) const;

    std::string dir_;
    std::string options_; // of mariadbd, at every start
    ServerAccess access_;
};

} // namespace nubora::test
