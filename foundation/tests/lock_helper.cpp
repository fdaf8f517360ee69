// Holds a named lock for a test: takes it, says "held" on stdout, then waits
// until stdin closes (or it is killed).
#include <unistd.h>

#include <cstdio>

#include "foundation/services.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    foundation::CLock lock;
    int result = -1;
    lock.Acquire(&result, argv[1]);
    std::printf("%s\n", result == 0 ? "held" : "refused");
    std::fflush(stdout);
    if (result != 0)
        return 1;
    char c;
    while (read(0, &c, 1) > 0) {
    }
    lock.Release(&result);
    return 0;
}
