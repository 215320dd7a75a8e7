// The `quorvel` command line. With no arguments: the engine's stand-alone run, through the
// same frame as every command (the book options, the test clock).
#include "app.h"

int main(int argc, char** argv) { return cli::run(argc, argv); }
