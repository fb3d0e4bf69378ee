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
    // A thread's queue holds no more posted messages than this, so a call that took more has taken some that came
    // later. Only a source whose messages are stamped as older than they are could get that far.
    constexpr int kMostMessages = 10'000;
    const DWORD began = GetTickCount();
    MSG message;
    for (int taken = 0; taken < kMostMessages && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++taken) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // A posted message is stamped when it was posted, a paint or a timer when it is taken. The difference of two
        // stamps stays right when the tick count wraps.
        if (static_cast<LONG>(message.time - began) > 0) {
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
