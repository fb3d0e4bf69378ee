// A DLL whose threads are deep in the library's locks when the process exits, and whose static destructors then use
// the library. They report on standard error how far they got.

#include <windows.h>

#include <atomic>
#include <cstring>

#include "xplatform/common/log.h"
#include "xplatform/common/task.h"
#include "xplatform/common/timer.h"

namespace {

std::atomic<int> g_ticks = 0;

void ReportImportantLines(int32_t level, const char*, uint32_t, const char* text, uint32_t prefixLength) {
    if (level == RUVOLOG_IMPORTANT) {
        const char* message = text + prefixLength;
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(std::strlen(message)), &written, nullptr);
    }
}

class Busy : public CRUVOTimer {
public:
    Busy() : CRUVOTimer(true) {
        m_task->Start();
        SetTask(m_task);
        SetTimer(0, 1, false);
        for (ruvothread_t*& thread : m_threads) {
            thread = ruvothread_create(Hammer, this, RUVOTHREAD_PRIORITY_NORMAL);
        }
    }

    ~Busy() override {
        for (ruvothread_t* thread : m_threads) {
            ruvothread_terminate(thread);
        }
        ruvotask_push(m_task, tagCallTask::For([] {}));
        m_task->Stop();
        SetTask(nullptr);
        m_task->Release();
        RUVOLOG_BASE(RUVOLOG_IMPORTANT, "exit", "cleaned up;");
    }

private:
    static void Hammer(void* self) {
        for (uint32_t round = 1; !ruvothread_shouldstop(); ++round) {
            if (round % 256 == 0) {
                static_cast<Busy*>(self)->SetTimer(1000, 2, true);
            }
        }
    }

    void OnTimer(uint32_t) override { RUVOLOG_BASE(RUVOLOG_DEBUG, "exit", "tick %d", ++g_ticks); }

    CRUVOTaskIO* const m_task = new CRUVOTaskIO("busy", 0, RUVOTHREAD_PRIORITY_NORMAL);
    ruvothread_t* m_threads[2];
};

// Logs after the library's own clean-up, whichever of the two the linker put first.
const struct Last {
    ~Last() {
        ruvothread_keytable_destroy();
        RUVOLOG_BASE(RUVOLOG_IMPORTANT, "exit", "logged last");
    }
} g_last;

}  // namespace

extern "C" __declspec(dllexport) void GetBusy() {
    ruvolog_set_base_sink(ReportImportantLines);
    static Busy busy;
    while (g_ticks < 20) {
        Sleep(1);
    }
}
