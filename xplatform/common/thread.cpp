#include "xplatform/common/thread.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <new>

#include "xplatform/common/event.h"
#include "xplatform/common/log.h"

struct ruvothread_t {
    ~ruvothread_t() {
        if (handle) {
            CloseHandle(handle);
        }
        if (done) {
            ruvoevent_destroy(done);
        }
    }

    HANDLE handle = nullptr;
    std::atomic<bool> stop = false;
    HANDLE done = nullptr;  // Manual-reset; signalled when the function has returned.
    ruvothread_function function = nullptr;
    void* argument = nullptr;
    // Set by whichever lets go of the record first, the thread or ruvothread_free. The other one deletes it.
    std::atomic<bool> letGo = false;
};

namespace {

constexpr char kTag[] = "thread";
constexpr DWORD kKilledExitCode = 0xFFFFFFFF;

int WindowsPriority(uint32_t priority) {
    switch (priority) {
        case RUVOTHREAD_PRIORITY_BELOW_NORMAL:
            return THREAD_PRIORITY_BELOW_NORMAL;
        case RUVOTHREAD_PRIORITY_NORMAL:
            return THREAD_PRIORITY_NORMAL;
        default:
            return THREAD_PRIORITY_TIME_CRITICAL;
    }
}

unsigned __stdcall ruvothread_entry(void* record) {
    auto* thread = static_cast<ruvothread_t*>(record);
    const int error = ruvothread_setkey(RUVOTHREAD_KEY_SELF, thread);
    if (error == 0) {
        if (thread->function) {
            thread->function(thread->argument);
        }
        ruvothread_setkey(RUVOTHREAD_KEY_SELF, nullptr);
    }
    thread->stop = true;
    if (thread->letGo.exchange(true)) {
        delete thread;
    } else {
        ruvoevent_signal(thread->done);
    }
    return static_cast<unsigned>(error);
}

// The event comes even while the caller holds the loader lock, which keeps a thread from ending. The thread's handle
// covers a thread that was killed before it could signal, as all are when the process exits.
bool WaitUntilDone(const ruvothread_t& thread) {
    const HANDLE either[] = {thread.done, thread.handle};
    return WaitForMultipleObjects(static_cast<DWORD>(std::size(either)), either, FALSE, INFINITE) != WAIT_FAILED;
}

ruvothread_t* FailCreation(ruvothread_t* thread, const char* message) {
    delete thread;
    RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "%s", message);
    return nullptr;
}

}  // namespace

ruvothread_t* ruvothread_create(ruvothread_function function, void* argument, uint32_t priority) {
    if (!function) {
        ruvolog_fail(EINVAL, kTag, "thread create illegal argument!");
        return nullptr;
    }
    auto* thread = new (std::nothrow) ruvothread_t;
    if (!thread) {
        return FailCreation(thread, "out of memory!");
    }
    thread->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!thread->done) {
        return FailCreation(thread, "failed to create event for new thread!");
    }
    thread->handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ruvothread_entry, thread, CREATE_SUSPENDED, nullptr));
    if (!thread->handle) {
        return FailCreation(thread, "out of memory!");
    }
    if (!SetThreadPriority(thread->handle, WindowsPriority(priority))) {
        // Without a function the thread ends as soon as it runs.
        ResumeThread(thread->handle);
        ruvothread_free(thread);
        return FailCreation(nullptr, "failed to config priority for new thread!");
    }
    thread->function = function;
    thread->argument = argument;
    ResumeThread(thread->handle);
    return thread;
}

int ruvothread_terminate(ruvothread_t* thread) {
    if (!thread) {
        return ruvolog_fail(EINVAL, kTag, "thread terminate illegal argument!");
    }
    thread->stop = true;
    if (!WaitUntilDone(*thread)) {
        errno = EBADF;
        TerminateThread(thread->handle, kKilledExitCode);
    }
    delete thread;
    return 0;
}

int ruvothread_wait(ruvothread_t* thread) {
    if (!thread) {
        return ruvolog_fail(EINVAL, kTag, "thread waitfor illegal argument!");
    }
    if (ruvoevent_wait(thread->handle) != 0) {
        return ruvolog_fail(errno, kTag, "something wrong with thread you are waiting for!");
    }
    return 0;
}

void ruvothread_free(ruvothread_t* thread) {
    if (thread && thread->letGo.exchange(true)) {
        // The function has returned; the thread may still be about to signal the event.
        ruvothread_terminate(thread);
    }
}

bool ruvothread_shouldstop() {
    const auto* self = static_cast<const ruvothread_t*>(ruvothread_getkeyvalue(RUVOTHREAD_KEY_SELF));
    return !self || self->stop;
}

int ruvothread_isstopped(const ruvothread_t* thread) {
    if (!thread) {
        return errno = EINVAL;
    }
    return thread->stop ? 1 : 0;
}

uint32_t ruvothread_selfid() {
    return GetCurrentThreadId();
}

int ruvothread_sleep(uint32_t milliseconds) {
    WaitForSingleObjectEx(GetCurrentThread(), milliseconds, FALSE);
    return 0;
}
