// A named pipe for the tests that hand one to the program where a file is
// expected, with a watchdog that keeps such a test from hanging. Header only:
// the platform tests use it without the test support library.
//
// A program that opens a pipe to read waits until a writer comes. While the
// pipe lives, the watchdog looks every `limit`: when anyone holds the pipe
// open to read by then (waiting in open(), or past it), it opens the pipe to
// write and closes it again, which lets that reader go on to an empty pipe,
// and notes it. A test then fails on ReleasedAReader(), instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class NamedPipe {
public:
    explicit NamedPipe(std::string path, std::chrono::seconds limit = std::chrono::seconds(20))
        : m_path(std::move(path)), m_made(::mkfifo(m_path.c_str(), 0600) == 0) {
        if (m_made) m_watchdog = std::thread([this, limit] { Watch(limit); });
    }
    ~NamedPipe() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable()) m_watchdog.join();
        if (m_made) ::unlink(m_path.c_str());
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }
    // True when the watchdog found a reader holding the pipe and let it go.
    bool ReleasedAReader() const { return m_released.load(); }

private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, limit, [this] { return m_stop; })) {
            // Without a reader, a writer's open that may not wait fails (ENXIO).
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            m_released.store(true);
            ::close(fd);
        }
    }

    const std::string m_path;
    const bool m_made;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};

}  // namespace testsupport
