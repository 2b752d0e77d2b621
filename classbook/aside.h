// SPDX-License-Identifier: MIT
#pragma once

// Work a painting must have whole before its first page (a class's ranks, its table) runs on
// a thread of its own while the calling thread waits, telling control's progress every few
// hundredths of a second meanwhile: a window's painting lets its events through there, so the
// window keeps painting, its progress dialog shows after half a second, and its 取消 is heard.

#include "classbook/xlsxstream.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>

namespace classbook {

// Runs work() aside, telling control (done, total) until it returns. Without a progress to
// tell, or without a thread to be had, work runs here.
template <typename Work>
void WorkAside(const StreamControl &control, std::size_t done, std::size_t total, Work work)
{
    if (!control.progress) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::thread thread;
    try {
        thread = std::thread([&] {
            work();
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            ended.notify_one();
        });
    } catch (const std::system_error &) {
        work();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) {
        lock.unlock();
        control.progress(done, total);
        lock.lock();
    }
    lock.unlock();
    thread.join();
}

} // namespace classbook
