#include "platform/core/MapGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace mapguard {
namespace {

// Few sources are open at once (one per reader); a full registry only means
// that a further file is read without a map.
constexpr int kSlots = 64;

enum SlotState : int { kFree = 0, kClaimed = 1, kLive = 2 };

// Only atomics: the handler reads these while any thread may change them.
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> damaged{false};
};

Slot g_slots[kSlots];
uintptr_t g_pageSize = 0;               // set once, before the handler is installed
struct sigaction g_previous;            // likewise

void RestoreDefaultAndRaise(int signal) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while this handler runs, so it arrives as the handler returns:
    // a fault of the same access, or a signal sent by kill(), ends the program.
    ::raise(signal);
}

void OnSigbus(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    const bool fault = info && info->si_code > 0;  // raised by the hardware, not sent
    for (Slot& slot : g_slots) {
        if (!fault || slot.state.load(std::memory_order_acquire) != kLive) continue;
        if (address < slot.begin.load(std::memory_order_relaxed) || address >= slot.end.load(std::memory_order_relaxed))
            continue;
        void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
        if (::mmap(page, g_pageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) break;
        slot.damaged.store(true, std::memory_order_relaxed);
        errno = savedErrno;
        return;  // the read resumes, on zeros
    }
    errno = savedErrno;
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL &&
               g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
    } else {
        RestoreDefaultAndRaise(signal);
    }
}

bool Install() {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || (pageSize & (pageSize - 1)) != 0) return false;
    g_pageSize = static_cast<uintptr_t>(pageSize);
    struct sigaction action = {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

bool Installed() {
    static const bool installed = Install();  // once, whichever thread comes first
    return installed;
}

}  // namespace

int Register(const void* begin, size_t length) {
    if (!Installed() || begin == nullptr || length == 0) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
        const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
        g_slots[i].begin.store(start, std::memory_order_relaxed);
        g_slots[i].end.store(start + length, std::memory_order_relaxed);
        g_slots[i].damaged.store(false, std::memory_order_relaxed);
        g_slots[i].state.store(kLive, std::memory_order_release);
        return i;
    }
    return -1;
}

bool Damaged(int slot) {
    return slot >= 0 && slot < kSlots && g_slots[slot].damaged.load(std::memory_order_relaxed);
}

void Unregister(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    g_slots[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace mapguard
}  // namespace platform
