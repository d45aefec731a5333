// Prints what a host sees of a VST 2.4 plug-in.
#include <cstdio>
#include <string>

#include "host/vst_host.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fennomar-info PLUGIN\n");
        return 2;
    }
    std::string error;
    // Wrong usage ends with status 2 and a failed load with status 1, both reported on standard
    // error, so standard output carries the description alone.
    auto plugin = fennomar::host::Plugin::load(argv[1], error);
    if (!plugin) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::fputs(fennomar::host::describePlugin(*plugin).c_str(), stdout);
    return 0;
}
