#include <cstdio>

#include "recomp/version.h"

int main() {
    const recomp::Version version{1, 0, 0, "-linux"};
    std::printf("Zorvane Blokko Crucibles %s\n", recomp::version_to_string(version).c_str());
    return 0;
}
