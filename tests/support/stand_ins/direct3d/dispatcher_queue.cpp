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

private:
    static std::map<DWORD, Controller*>& All() {
        static auto& all = *new std::map<DWORD, Controller*>;
        return all;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
};

}  // namespace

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
