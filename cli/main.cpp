// The `quorvel` command line. With no arguments: the engine's stand-alone run.
#include <iostream>

#include "app.h"

int main(int argc, char** argv) {
    if (argc > 1) return cli::run(argc, argv);
    try {
        return cli::standalone_lines();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
