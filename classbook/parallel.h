// SPDX-License-Identifier: MIT
#pragma once

// Work over n independent items shared out among the processor's cores, each thread taking one
// stretch [from, to) in order; below `perThread` items a thread, fewer threads (one for a small
// job, which then runs on the calling thread alone). Returns when every stretch is done.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace classbook {

template <typename Work>
void ParallelFor(std::size_t n, std::size_t perThread, std::size_t mostThreads, Work work)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts =
        std::clamp<std::size_t>(n / std::max<std::size_t>(perThread, 1), 1,
                                std::max<std::size_t>(1, std::min(cores, mostThreads)));
    const std::size_t step = (n + parts - 1) / parts;
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t from = std::min(n, part * step);
        const std::size_t to = std::min(n, from + step);
        try {
            threads.emplace_back(work, from, to);
        } catch (const std::system_error &) {
            work(from, to); // no thread to be had: this one does the stretch itself
        }
    }
    work(std::size_t(0), std::min(n, step));
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace classbook
