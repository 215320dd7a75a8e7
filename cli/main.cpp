// The `quorvel` command line. With no arguments: the engine's stand-alone run.
#include <iostream>

#include "quorvel.h"

namespace cli {
int run(int argc, char** argv);
}

namespace {

int standalone() {
    try {
        std::cout << core::standalone_report();
        if (core::list_users().empty())
            std::cerr << "No administrator yet: run `quorvel admin init`, or set "
                         "QUORVEL_FIN_ADMIN_PASSWORD before the first start.\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc <= 1) return standalone();
    return cli::run(argc, argv);
}
