#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "capture/control/capture_config.h"
#include "capture/win32/direct3d.h"
#include "capture/win32/runtime_interfaces.h"
#include "capture/win32/windows_runtime.h"

// Captures a monitor or a window through Windows.Graphics.Capture, one target at a time. It never waits for a picture,
// and throws nothing.
//
// Construction and destruction belong to one thread, which is in the multithreaded apartment from the one to the other,
// so that the runtime's objects outlast the capture thread. All the rest belongs to the capture thread.
class RuvoCaptureWGC {
public:
    RuvoCaptureWGC() { Init(); }
    RuvoCaptureWGC(const RuvoCaptureWGC&) = delete;
    RuvoCaptureWGC& operator=(const RuvoCaptureWGC&) = delete;
    ~RuvoCaptureWGC() { Uninit(); }

    bool IsSupported(const RuvoCaptureConfig& config);
    // Keeps the session that captures this target, or starts one. Only for a configuration that IsSupported.
    void UpdateCaptureConfig(const RuvoCaptureConfig& config, bool cursorVisible);
    // Writes every pixel of `data`, a frame of the last configuration's size, or fails and writes none. It pumps the
    // thread's messages.
    bool GetFrame(uint8_t* data);

    bool IsActive() const { return m_active; }
    // Ends the session and forgives the failures so far.
    void ResetHolder();
    // Gives back what is bound to the calling thread, which is about to end.
    void LeaveThread();

private:
    template <typename Interface>
    using ComPtr = win32::ComPtr<Interface>;
    using IItem = win32::runtime::IGraphicsCaptureItem;
    using IFramePool = win32::runtime::IDirect3D11CaptureFramePool;

    struct Target {
        bool operator==(const Target&) const = default;

        RuvoCaptureType type = RuvoCaptureType::Screen;
        HMONITOR monitor = nullptr;
        HWND window = nullptr;
    };

    struct Subscription {
        ComPtr<win32::EventFlag> flag;  // null until the source has accepted it
        EventRegistrationToken token{};
    };

    // All that lives and ends with one session. A session that failed to start has only some of it.
    struct Holder {
        ComPtr<IItem> item;
        ComPtr<IFramePool> pool;
        ComPtr<win32::runtime::IGraphicsCaptureSession> session;
        Subscription frameArrived;
        Subscription closed;
        win32::runtime::SizeInt32 poolSize{};

        win32::StagingTexture latest;
        SIZE content{};  // the part of that texture that is the target's picture
        uint32_t frameAge = 0;
    };

    bool Init();
    void Uninit();

    bool CreateDuplication(const std::wstring& deviceName);
    bool CreateRuntimeDevice();
    void StartSession();
    void EndSession();
    void EndFailedSession();
    void OnFrameArrived();
    void OnClosed();

    // These throw win32::ComError.
    ComPtr<IItem> CreateHeldItem() const;
    void CaptureItem(const ComPtr<IItem>& item);
    void SetCursorCaptureEnabled(bool enabled);
    void ApplyCursorCapture() const;
    bool IsCursorCaptureSupported() const;
    win32::runtime::SizeInt32 CopyNewestFrame();
    static ComPtr<ID3D11Texture2D> GetDXGIInterfaceFromObject(IUnknown* surface);

    // Null on failure.
    static ComPtr<IItem> CreateCaptureItem(win32::runtime::IGraphicsCaptureItemInterop* interop, HWND window,
                                           HMONITOR monitor);

    std::optional<win32::MultithreadedApartment> m_apartment;
    win32::Module m_d3d11;
    PFN_D3D11_CREATE_DEVICE m_createDevice = nullptr;
    HRESULT(WINAPI* m_createRuntimeDevice)(IDXGIDevice*, IInspectable**) = nullptr;
    std::optional<win32::WindowsRuntime> m_runtime;  // loaded once the system is known to be new enough
    std::optional<bool> m_contractPresent;

    win32::Direct3DDevice m_direct3D;
    ComPtr<win32::runtime::IDirect3DDevice> m_runtimeDevice;
    std::wstring m_deviceName;
    ComPtr<IUnknown> m_dispatcherQueue;

    Target m_target;
    Holder m_holder;
    SIZE m_outputSize{};
    std::atomic<bool> m_active = false;
    bool m_cursorCapture = false;
    uint32_t m_failures = 0;
};
