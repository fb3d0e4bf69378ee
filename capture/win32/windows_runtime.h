#pragma once

#include <windows.h>

#include <inspectable.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "capture/win32/com.h"
#include "capture/win32/module.h"

namespace win32 {

// The way to the Windows Runtime's classes. Its functions are looked up at run time, because Windows 7 has none of
// them. For a thread that has joined an apartment. The calls throw ComError.
class WindowsRuntime {
public:
    WindowsRuntime();

    template <typename Interface>
    ComPtr<Interface> GetActivationFactory(std::wstring_view className) const {
        ComPtr<Interface> factory;
        GetActivationFactory(className, IidOf<Interface>(), &factory);
        return factory;
    }

    // Windows.Foundation.Metadata.ApiInformation
    bool IsApiContractPresent(std::wstring_view contract, uint16_t majorVersion) const;
    bool IsPropertyPresent(std::wstring_view type, std::wstring_view property) const;

private:
    using DeleteString = HRESULT(WINAPI*)(HSTRING);
    using String = std::unique_ptr<std::remove_pointer_t<HSTRING>, DeleteString>;

    String MakeString(std::wstring_view text) const;
    void GetActivationFactory(std::wstring_view className, REFIID iid, void** factory) const;

    const Module m_combase{L"combase.dll"};
    HRESULT(WINAPI* m_getActivationFactory)(HSTRING, REFIID, void**) = nullptr;
    HRESULT(WINAPI* m_createString)(const wchar_t*, UINT32, HSTRING*) = nullptr;
    DeleteString m_deleteString = nullptr;
};

// Gives the calling thread a dispatcher queue, through which runtime objects that it creates raise their events while
// it pumps messages. The result keeps the queue alive and belongs to that thread. It is null where the system offers no
// such queue, or the thread has one already.
ComPtr<IUnknown> CreateDispatcherQueueOnThisThread();

// Dispatches what is in the calling thread's message queue when it begins, without waiting for more: the messages
// posted until then, and the paints and timers that are due. It comes back after the first message that is stamped
// later than the tick in which it began, so that a source that posts again for every event, a timer whose handler
// outlasts its period or a window that asks to be painted again as it paints cannot keep the thread in here; what
// comes meanwhile waits for the next call.
void PumpMessages();

// A handler for a runtime event that only notes that it was raised. The source may call it late, on any thread or in
// the middle of any wait, and it may outlive whoever subscribed: none of that can do harm.
class EventFlag final : public IUnknown {
public:
    // `handlerType` is the identifier of the event's delegate type.
    static ComPtr<EventFlag> Create(const IID& handlerType);

    // Whether the event was raised since this was last asked.
    bool Take() { return m_raised.exchange(false); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override;
    // A delegate's only method, which must be the first virtual function after those of IUnknown.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* arguments);

private:
    explicit EventFlag(const IID& handlerType) : m_handlerType(handlerType) {}
    ~EventFlag() = default;

    const IID m_handlerType;
    std::atomic<ULONG> m_references = 0;
    std::atomic<bool> m_raised = false;
};

}  // namespace win32
