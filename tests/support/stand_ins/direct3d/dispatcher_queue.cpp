#include "tests/support/stand_ins/direct3d/dispatcher_queue.h"

#include <deque>
#include <map>

namespace stand_in {
namespace {

// The queue lives as long as its controller does.
class Controller : public Object {
public:
    Controller() {
        static const Interface kController("IDispatcherQueueController", __uuidof(IUnknown), {});
        Expose(kController);
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
        All()[m_thread] = this;
    }

    ~Controller() override {
        if (GetCurrentThreadId() != m_thread) {
            Misuse("a dispatcher queue released by another thread than its own");
        }
        All().erase(m_thread);
        DestroyWindow(m_window);
    }

    static Controller* Of(DWORD thread) { return All().contains(thread) ? All()[thread] : nullptr; }

    void Post(std::function<void()> work) {
        m_work.push_back(std::move(work));
        PostMessageW(m_window, WM_APP, 0, 0);
    }

    // Only the queue's own thread may set a timer on its window.
    void PostLater(UINT milliseconds, std::function<void()> work) {
        if (GetCurrentThreadId() != m_thread) {
            Misuse("delayed work posted from another thread than the queue's");
            return;
        }
        const UINT_PTR id = ++m_lastTimer;
        m_later[id] = std::move(work);
        SetTimer(m_window, id, milliseconds, nullptr);
    }

private:
    static std::map<DWORD, Controller*>& All() {
        static auto& all = *new std::map<DWORD, Controller*>;
        return all;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIMER) {
            const auto lock = Lock();
            KillTimer(window, wParam);
            auto& later = Of(GetCurrentThreadId())->m_later;
            if (const auto found = later.find(wParam); found != later.end()) {
                const std::function<void()> work = std::move(found->second);
                later.erase(found);
                work();
            }
            return 0;
        }
        if (message != WM_APP) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        const auto lock = Lock();
        auto& waiting = Of(GetCurrentThreadId())->m_work;
        const std::function<void()> work = std::move(waiting.front());
        waiting.pop_front();
        work();
        return 0;
    }

    const DWORD m_thread = GetCurrentThreadId();
    const HWND m_window = CreateWindowW(L"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::deque<std::function<void()>> m_work;
    std::map<UINT_PTR, std::function<void()>> m_later;  // by timer
    UINT_PTR m_lastTimer = 0;
};

}  // namespace

void PostToThreadLater(DWORD thread, UINT milliseconds, std::function<void()> work) {
    if (Controller* const controller = Controller::Of(thread)) {
        controller->PostLater(milliseconds, std::move(work));
    }
}

void PostToThread(DWORD thread, std::function<void()> work) {
    if (Controller* const controller = Controller::Of(thread)) {
        controller->Post(std::move(work));
    }
}

}  // namespace stand_in

using namespace stand_in;

HRESULT CreateStandInDispatcherQueue(DispatcherQueueOptions options, void** controller) {
    constexpr DWORD kCurrentThread = 2;
    const auto lock = Lock();
    if (options.size != sizeof options || options.threadType != kCurrentThread || options.apartmentType != 0) {
        return Misuse("a dispatcher queue that is not for the current thread as it is");
    }
    if (Controller::Of(GetCurrentThreadId()) || Fails("CreateDispatcherQueueController")) {
        return RPC_E_WRONG_THREAD;
    }
    return Make<Controller>()->Give(controller);
}
