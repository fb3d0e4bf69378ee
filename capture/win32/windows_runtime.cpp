#include "capture/win32/windows_runtime.h"

#include "capture/win32/runtime_interfaces.h"

namespace win32 {
namespace {

constexpr std::wstring_view kApiInformation = L"Windows.Foundation.Metadata.ApiInformation";

struct DispatcherQueueOptions {
    DWORD size = sizeof(DispatcherQueueOptions);
    DWORD threadType = 2;     // DQTYPE_THREAD_CURRENT
    DWORD apartmentType = 0;  // DQTAT_COM_NONE
};

}  // namespace

WindowsRuntime::WindowsRuntime() {
    m_combase.Find("RoGetActivationFactory", m_getActivationFactory);
    m_combase.Find("WindowsCreateString", m_createString);
    m_combase.Find("WindowsDeleteString", m_deleteString);
}

WindowsRuntime::String WindowsRuntime::MakeString(std::wstring_view text) const {
    HSTRING string = nullptr;
    Check(m_createString(text.data(), static_cast<UINT32>(text.size()), &string));
    return {string, m_deleteString};
}

void WindowsRuntime::GetActivationFactory(std::wstring_view className, REFIID iid, void** factory) const {
    if (!m_getActivationFactory || !m_createString || !m_deleteString) {
        throw ComError{E_NOTIMPL};
    }
    Check(m_getActivationFactory(MakeString(className).get(), iid, factory));
}

bool WindowsRuntime::IsApiContractPresent(std::wstring_view contract, uint16_t majorVersion) const {
    const auto information = GetActivationFactory<runtime::IApiInformationStatics>(kApiInformation);
    runtime::Boolean present = false;
    Check(information->IsApiContractPresentByMajor(MakeString(contract).get(), majorVersion, &present));
    return present;
}

bool WindowsRuntime::IsPropertyPresent(std::wstring_view type, std::wstring_view property) const {
    const auto information = GetActivationFactory<runtime::IApiInformationStatics>(kApiInformation);
    runtime::Boolean present = false;
    Check(information->IsPropertyPresent(MakeString(type).get(), MakeString(property).get(), &present));
    return present;
}

ComPtr<IUnknown> CreateDispatcherQueueOnThisThread() {
    const Module coreMessaging(L"CoreMessaging.dll");
    HRESULT(WINAPI * createController)(DispatcherQueueOptions, IUnknown**) = nullptr;
    ComPtr<IUnknown> controller;
    if (coreMessaging.Find("CreateDispatcherQueueController", createController)) {
        createController({}, controller.GetAddressOf());
    }
    return controller;
}

void PumpMessages() {
    // How long it may go on with messages that were there when it began. Only a source whose messages are stamped as
    // older than they are could keep it that long: what it leaves waits for the next call, and nothing is lost.
    constexpr DWORD kLongestMs = 50;
    // Differences of tick counts stay right when the count wraps.
    const auto since = [began = GetTickCount()](DWORD tick) { return static_cast<LONG>(tick - began); };
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // A posted message is stamped when it was posted, a paint or a timer when it is taken.
        if (since(message.time) > 0 || since(GetTickCount()) >= static_cast<LONG>(kLongestMs)) {
            return;
        }
    }
}

ComPtr<EventFlag> EventFlag::Create(const IID& handlerType) {
    return new EventFlag(handlerType);
}

HRESULT EventFlag::QueryInterface(REFIID iid, void** object) {
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IAgileObject) && iid != m_handlerType) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = this;
    return S_OK;
}

ULONG EventFlag::Release() {
    const ULONG left = --m_references;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT EventFlag::Invoke(IInspectable*, IInspectable*) {
    m_raised = true;
    return S_OK;
}

}  // namespace win32
