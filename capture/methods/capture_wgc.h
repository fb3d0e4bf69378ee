#pragma once

#include <map>
#include <optional>
#include <string>

#include "capture/control/capture_config.h"
#include "capture/methods/retry_back_off.h"
#include "capture/win32/direct3d.h"
#include "capture/win32/runtime_interfaces.h"
#include "capture/win32/windows_runtime.h"

// Captures monitors and windows through Windows.Graphics.Capture, with a session for each target, which lives from the
// first pass that wants it until the target goes, stays unwanted too long, or the capture stops. A new session sends
// its first picture only some time after it started, so one that was ended for every other target would never deliver.
// It never waits for a picture, and throws nothing.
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
    // Begins a capture pass: ends the sessions of targets that are no longer configured, and those that no pass has
    // wanted for more than `maxIdlePasses`.
    void BeginPass(const RuvoCaptureConfigMap& configs, uint32_t maxIdlePasses);
    // Keeps the session that captures this target, or starts one. Only for a configuration that IsSupported.
    void UpdateCaptureConfig(const RuvoCaptureConfig& config, bool cursorVisible);
    // Writes every pixel of `data`, a frame of the last configuration's size, from the session of that configuration's
    // target, or fails and writes none. It pumps the thread's messages.
    bool GetFrame(uint8_t* data);

    // Whether any session runs.
    bool IsActive() const;
    // Ends every session and forgives the failures so far, also those that keep a target waiting for its next try.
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

    // One target's.
    struct Session {
        Target target;
        // Made for the monitor that the target was on when the session started.
        ComPtr<win32::runtime::IDirect3DDevice> runtimeDevice;
        std::wstring deviceName;
        Holder holder;
        bool active = false;
        bool cursorCapture = false;
        uint32_t failures = 0;    // since the last start that went through
        RetryBackOff retry;       // of starts, once the system refuses the target or keeps failing
        uint64_t lastWanted = 0;  // the pass
    };

    bool Init();
    void Uninit();

    bool CreateDuplication();                                       // makes the device, unless there is one
    ComPtr<win32::runtime::IDirect3DDevice> CreateRuntimeDevice();  // null on failure
    void StartSession(Session& session);
    static void EndSession(Session& session);
    static void EndFailedSession(Session& session);
    static void ResetSession(Session& session);
    void EndEverySession();
    void OnFrameArrived(Session& session);
    void OnClosed(Session& session);

    // These throw win32::ComError.
    ComPtr<IItem> CreateHeldItem(const Target& target) const;
    void CaptureItem(Session& session, const ComPtr<IItem>& item);
    void SetCursorCaptureEnabled(Session& session, bool enabled);
    void ApplyCursorCapture(const Session& session) const;
    bool IsCursorCaptureSupported() const;
    win32::runtime::SizeInt32 CopyNewestFrame(Holder& holder);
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
    ComPtr<IUnknown> m_dispatcherQueue;

    std::map<RuvoTargetKey, Session> m_sessions;
    Session* m_current = nullptr;  // of the last configuration, until the next pass begins
    uint64_t m_pass = 0;
    SIZE m_outputSize{};
    std::optional<POINT> m_outputOrigin;  // in the item's picture; empty when the item cannot be placed
};
