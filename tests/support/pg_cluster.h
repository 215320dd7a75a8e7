// A PostgreSQL server of the test program's own: a cluster made by initdb in a temporary
// folder, listening on a socket there only (no TCP), without fsync; started on first use,
// stopped when the program ends (and by the kernel when the program is killed). Its superuser
// `postgres` needs no password; members of the role `clerks` sign in with theirs.
#pragma once

#include <string>

namespace testing_support {

class PgCluster {
public:
    // The program's one cluster, started on the first call.
    static PgCluster& get();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A new, empty database of its own; its connection URI.
    std::string fresh_database();
    // The connection URI of the database `name` on this cluster, as its superuser.
    std::string uri(const std::string& name) const;
    std::string folder() const { return dir_; }  // the socket's folder (and the cluster's)

    // Stops the server at once (as a crash of the server machine would) and starts it again
    // on the same data: every connection to it is lost.
    void restart();

private:
    PgCluster();
    void start();
    void stop();
    std::string dir_;
    int pid_ = -1;
    int databases_ = 0;
};

}  // namespace testing_support
