// Writes the seed corpus of every fuzz target: fuzz_seeds <corpus folder>.
#include <cstdio>

#include "seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    zbc::test::write_all_seeds(argv[1]);
    return 0;
}
