// SPDX-License-Identifier: MIT
// A slow disk for the benchmarks, by LD_PRELOAD: every fsync and fdatasync sleeps
// FSYNC_DELAY_MS milliseconds (default 20) before it does the real call, as on a disk whose flush
// takes that long. Only scripts/bench loads it; no program links it.

#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

using Sync = int (*)(int);

void Delay()
{
    static long ms = -1;
    if (ms < 0) {
        const char *text = std::getenv("FSYNC_DELAY_MS");
        ms = text ? std::atol(text) : 20;
        if (ms < 0)
            ms = 0;
    }
    timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

int Delayed(const char *name, int fd)
{
    Delay();
    const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, name));
    return real ? real(fd) : -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    return Delayed("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return Delayed("fdatasync", fd);
}
