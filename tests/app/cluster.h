// Three MariaDB servers replicating every write to each other
// (tools/cluster), for one test binary: made in a fresh folder on first
// use, with the database nbt_cluster made on node 1 from data/schema.sql
// and an account of a random password on every node; stopped and removed
// when the binary ends. Node N listens on 127.0.0.N, as if on a machine of
// its own, at a port of its own.
#pragma once

#include "testdb.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace nubora::test {

class Cluster {
public:
    static Cluster& instance()
    {
        static Cluster cluster;
        return cluster;
    }

    ~Cluster()
    {
        for (int n = 1; n <= 3; ++n)
            resume(n);
        run("stop \"" + dir_ + "\" >/dev/null 2>&1; rm -rf \"" + dir_ + "\"", false);
    }

    static std::string database() { return "nbt_cluster"; }

    ServerAccess access(int node) const { return {address(node), port(node), "nubora_cl", password_}; }
    // Node N listens on 127.0.0.N, as if on a machine of its own.
    static std::string address(int node) { return "127.0.0." + std::to_string(node); }
    unsigned port(int node) const
    {
        std::ifstream in(dir_ + "/node" + std::to_string(node) + "/port");
        unsigned p = 0;
        in >> p;
        return p;
    }

    void stop(int node) { run("stop \"" + dir_ + "\" " + std::to_string(node) + " >/dev/null"); }
    void start(int node) { run("start \"" + dir_ + "\" " + std::to_string(node) + " >/dev/null"); }
    // The port on which node N receives a state transfer.
    unsigned transferPort(int node) const { return clusterPorts(node)[2]; }
    // The port on which node N talks with the others.
    unsigned groupPort(int node) const { return clusterPorts(node)[0]; }
    void pause(int node) { signal(node, SIGSTOP); }
    // SIGKILL of node N's server, which dies without a word; returns once it is gone.
    void kill(int node)
    {
        const int id = pid(node);
        if (id <= 0)
            return;
        ::kill(id, SIGKILL);
        for (int i = 0; i < 200 && ::kill(id, 0) == 0; ++i)
            ::usleep(50'000);
    }
    const std::string& dir() const { return dir_; }
    // The administrator's client options of node N (its socket).
    std::string adminOptions(int node) const
    {
        return "--socket=" + dir_ + "/node" + std::to_string(node) + "/mariadbd.sock --user=" + osUser();
    }
    void resume(int node) { signal(node, SIGCONT); }
    // Node N cut off from the other two, or back with them (and in step
    // again) while it runs: the cluster's own switch for it.
    void isolate(int node, bool cutOff)
    {
        run("sql \"" + dir_ + "\" " + std::to_string(node) +
            " -e \"SET GLOBAL wsrep_provider_options = 'gmcast.isolate=" + (cutOff ? "1" : "0") + "'\"");
        for (int i = 0; !cutOff && i < 600 && state(node) != "Synced"; ++i)
            ::usleep(100'000);
    }
    // Node N, left without the majority of its cluster (the others gone at
    // once), made the cluster on its own again; returns once it serves.
    void bootstrap(int node)
    {
        run("sql \"" + dir_ + "\" " + std::to_string(node) +
            " -e \"SET GLOBAL wsrep_provider_options = 'pc.bootstrap=YES'\"");
        for (int i = 0; i < 600 && state(node) != "Synced"; ++i)
            ::usleep(100'000);
    }
    // Node N's state in the cluster ("Synced" when in step), as it says.
    std::string state(int node) const
    {
        try {
            SqlConnection c(access(node), {});
            const std::vector<Row> rows = c.rows("SHOW STATUS LIKE 'wsrep_local_state_comment'");
            return rows.empty() || rows[0].size() < 2 ? std::string() : rows[0][1].value_or("");
        } catch (const std::runtime_error&) {
            return {};
        }
    }
    // 'script' run on node N by its administrator, in the database.
    void administer(int node, const std::string& script) const
    {
        const std::string file = dir_ + "/script.sql";
        {
            std::ofstream out(file);
            out << script << '\n';
        }
        run("sql \"" + dir_ + "\" " + std::to_string(node) + " " + database() + " <\"" + file + "\"");
        std::remove(file.c_str());
    }

private:
    // Node N's group, incremental and full transfer ports.
    std::array<unsigned, 3> clusterPorts(int node) const
    {
        std::ifstream in(dir_ + "/node" + std::to_string(node) + "/cluster-ports");
        std::array<unsigned, 3> ports{};
        in >> ports[0] >> ports[1] >> ports[2];
        return ports;
    }

    Cluster()
    {
        char pattern[] = "/tmp/nbcl.XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a folder for the cluster");
        dir_ = pattern;
        run("start \"" + dir_ + "\" >/dev/null");
        std::random_device random;
        const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
        for (int i = 0; i < 24; ++i)
            password_ += letters[random() % (sizeof letters - 1)];
        run("sql \"" + dir_ + "\" 1 -e \"CREATE USER 'nubora_cl'@'127.0.0.%' IDENTIFIED BY '" + password_ +
            "'; GRANT ALL PRIVILEGES ON nbt_cluster.* TO 'nubora_cl'@'127.0.0.%'; CREATE DATABASE nbt_cluster "
            "CHARACTER SET latin1;\"");
        SqlConnection loader(access(1), {database(), "latin1", true});
        loader.execScript(nubora::test::readSourceFile("data/schema.sql"));
    }

    void run(const std::string& command, bool check = true) const
    {
        const std::string line = std::string(NUBORA_SOURCE_DIR) + "/tools/cluster " + command;
        if (std::system(line.c_str()) != 0 && check)
            throw std::runtime_error("failed: " + line);
    }

    static std::string osUser()
    {
        FILE* who = ::popen("id -un", "r");
        char name[256] = {};
        if (who) {
            if (!std::fgets(name, sizeof name, who))
                name[0] = 0;
            ::pclose(who);
        }
        std::string user = name;
        while (!user.empty() && (user.back() == '\n' || user.back() == '\r'))
            user.pop_back();
        return user;
    }

    int pid(int node) const
    {
        std::ifstream in(dir_ + "/node" + std::to_string(node) + "/mariadbd.pid");
        int id = 0;
        return in >> id ? id : 0;
    }

    void signal(int node, int sig) const
    {
        if (const int id = pid(node); id > 0)
            ::kill(id, sig);
    }

    std::string dir_;
    std::string password_;
};

} // namespace nubora::test
