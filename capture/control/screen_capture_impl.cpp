#include "capture/control/screen_capture_impl.h"

#include <cstdlib>
#include <utility>

#include "capture/control/capture_log.h"
#include "capture/control/log_writer.h"
#include "capture/methods/capture_manager.h"
#include "capture/pipeline/capture_provider.h"
#include "capture/win32/window.h"
#include "thumbnail/thumbnail_proxy.h"
#include "xplatform/common/process_exit.h"
#include "xplatform/common/task.h"

namespace {

// For what uninit has logged to reach the file, which a host that ends its process next would otherwise lose. A
// logger that cannot write, say to a disk that stalls, must not hold up the host for long.
constexpr uint32_t kUnInitLogWaitMs = 2000;

std::atomic<bool> g_destroyed = false;

}  // namespace

// Never freed, and read through the weak pointer, so that taking a reference needs no lock and is safe at any time.
struct RuvoScreenCaptureImpl::Holder {
    static Holder& Get() {
        static Holder& holder = *CreateInstance();
        return holder;
    }

    std::shared_ptr<RuvoScreenCaptureImpl> owner{new RuvoScreenCaptureImpl};
    const std::weak_ptr<RuvoScreenCaptureImpl> instance = owner;
};

std::shared_ptr<RuvoScreenCaptureImpl> RuvoScreenCaptureImpl::GetInstance() {
    return g_destroyed || ruvo_process_is_exiting() ? nullptr : Holder::Get().instance.lock();
}

RuvoScreenCaptureImpl::Holder* RuvoScreenCaptureImpl::CreateInstance() {
    // From here on threads run this module's code, and no moment would be safe to unload it.
    win32::PinThisModule();
    auto* holder = new Holder;
    RegisterInstanceCleanup();
    return holder;
}

// On first use rather than at load, so that a library that nobody used has nothing to clean up.
void RuvoScreenCaptureImpl::RegisterInstanceCleanup() {
    std::atexit(DestroyInstance);
}

void RuvoScreenCaptureImpl::DestroyInstance() {
    g_destroyed = true;
    // The system has ended our threads wherever they were. A pipeline that they were using is left to it as well.
    if (Holder& holder = Holder::Get(); !holder.owner->m_initialised) {
        holder.owner.reset();
    }
}

RuvoScreenCaptureImpl::RuvoScreenCaptureImpl()
    : m_loggerTask(new CRUVOTaskIO("screencap_logger", kRuvoTaskNoPolling, RUVOTHREAD_PRIORITY_NORMAL)) {
    m_loggerTask->Start();
}

RuvoScreenCaptureImpl::~RuvoScreenCaptureImpl() {
    m_mainThread.Stop();
    m_settings.UnInit();
}

bool RuvoScreenCaptureImpl::RunInlineBeforeInit(const std::function<void()>& function) {
    if (m_mainThread.IsRunning()) {
        return false;
    }
    const std::lock_guard lock(m_inlineLock);
    if (m_mainThread.IsRunning()) {
        return false;
    }
    function();
    return true;
}

void RuvoScreenCaptureImpl::RunInMainThreadSync(std::function<void()> function) {
    if (!RunInlineBeforeInit(function)) {
        m_mainThread.RunSync(std::move(function));
    }
}

void RuvoScreenCaptureImpl::RunInMainThreadAsync(std::function<void()> function) {
    if (!RunInlineBeforeInit(function)) {
        // Nobody waits with a reference of their own.
        m_mainThread.RunAsync([self = shared_from_this(), function = std::move(function)] { function(); });
    }
}

void RuvoScreenCaptureImpl::Init() {
    LOG_NOTICE(kTag, "%s", __func__);
    RunInlineBeforeInit([this] { m_mainThread.Start(); });
    LOG_NOTICE(kTag, "%s, mainThread start!", __func__);
    RunInMainThreadSync([this] { DoInit(); });
}

void RuvoScreenCaptureImpl::DoInit() {
    if (m_initialised.exchange(true)) {
        return;
    }
    m_pManager = std::make_unique<RuvoCaptureManager>(&m_settings);
    m_pProvider = std::make_unique<RuvoCaptureProvider>(&m_queueRunner, &m_settings);
    m_pManager->LoadDwmApi();
    m_settings.Init();

    // The exports get to see it only when its window exists.
    auto proxy = std::make_shared<RuvoThumbnailProxy>(&m_settings);
    proxy->Init(nullptr);
    ExchangeThumbnailProxy(std::move(proxy));
}

std::shared_ptr<RuvoThumbnailProxy> RuvoScreenCaptureImpl::GetThumbnailProxy() const {
    const std::lock_guard lock(m_thumbnailLock);
    return m_pThumbnailProxy;
}

std::shared_ptr<RuvoThumbnailProxy> RuvoScreenCaptureImpl::ExchangeThumbnailProxy(
    std::shared_ptr<RuvoThumbnailProxy> proxy) {
    const std::lock_guard lock(m_thumbnailLock);
    return std::exchange(m_pThumbnailProxy, std::move(proxy));
}

void RuvoScreenCaptureImpl::UnInit() {
    // A host's code runs on the library's threads only inside callbacks, whose callers would be freed under it.
    if (m_mainThread.IsCurrentThread() || ruvotask_current()) {
        LOG_ERROR(kTag, "%s, refused inside a callback!", __func__);
        return;
    }
    LOG_NOTICE(kTag, "%s, start!", __func__);

    // It is the caller that waits for the capture thread. The API thread stays free to answer a callback there.
    std::shared_ptr<const RuvoTaskCompletion> closed;
    RunInMainThreadSync([&] {
        StopCapture();
        if (m_pProvider) {
            m_pProvider->AddTask([this] { m_pManager->LeaveThread(); });
            closed = m_pProvider->Close();
        }
    });
    if (closed) {
        win32::WaitServingSentMessages({closed->event.get()});
    }
    RunInMainThreadSync([this] {
        // Otherwise another uninit has finished first, and this is the pipeline of a later init.
        if (!m_pProvider || m_pProvider->HasClosed()) {
            DoUnInit();
        }
    });
    LOG_NOTICE(kTag, "%s, end!", __func__);
    RuvoLog::WaitUntilWritten(kUnInitLogWaitMs);
}

void RuvoScreenCaptureImpl::DoUnInit() {
    m_capturing = false;
    m_pProvider.reset();
    LOG_NOTICE(kTag, "%s, delete m_pProvider!", __func__);
    if (m_pManager) {
        m_pManager->FreeDwmApi();
        m_pManager.reset();
    }
    LOG_NOTICE(kTag, "%s, delete m_pThumbnailProxy!", __func__);
    // An export may hold it a little longer, but its window has to go on this thread.
    if (const auto proxy = ExchangeThumbnailProxy(nullptr)) {
        proxy->UnInit();
    }
    m_settings.UnInit();
    m_initialised = false;
}

void RuvoScreenCaptureImpl::StartCapture() {
    LOG_NOTICE(kTag, "%s", __func__);
    RunInMainThreadAsync([this] { DoStartCapture(); });
}

void RuvoScreenCaptureImpl::DoStartCapture() {
    if (!m_pProvider) {
        return;
    }
    // An earlier start that is not running was refused, or may yet be; the provider sorts that out in order.
    if (m_pProvider->IsRunning()) {
        LOG_NOTICE(kTag, "%s", m_capturing ? "already StartCapture!" : "provider is already running!");
        return;
    }
    m_pProvider->SetStartTask([this] { ProviderStartTask(); });
    m_pProvider->SetCaptureTask([this](RuvoCaptureSettings*) { return ProviderCaptureTask(); });
    m_pProvider->SetStopTask([this] { ProviderStopTask(); });
    m_pProvider->Start();
    m_capturing = true;
    LOG_NOTICE(kTag, "provider & grabber is started");
}

// The manager outlives the provider that runs these three.

void RuvoScreenCaptureImpl::ProviderStartTask() {
    LOG_NOTICE(kTag, "provider start task is invoked");
    m_pManager->Start();
}

RuvoCaptureFrameMap RuvoScreenCaptureImpl::ProviderCaptureTask() {
    return m_pManager->Capture();
}

void RuvoScreenCaptureImpl::ProviderStopTask() {
    LOG_NOTICE(kTag, "provider stop task is invoked");
    m_pManager->Stop();
}

void RuvoScreenCaptureImpl::StopCapture() {
    RunInMainThreadSync([this] { DoStopCapture(); });
}

void RuvoScreenCaptureImpl::DoStopCapture() {
    LOG_NOTICE(kTag, "%s", "operator ()");
    if (!m_capturing) {
        LOG_NOTICE(kTag, "already StopCapture!");
        return;
    }
    if (m_pProvider) {
        LOG_NOTICE(kTag, "try stop provider.");
        m_pProvider->Stop();
    }
    m_capturing = false;
    LOG_NOTICE(kTag, "%s, StopCapture!", "StopCapture");
}

bool RuvoScreenCaptureImpl::IsCapture() {
    LOG_NOTICE(kTag, "%s", __func__);
    bool running = false;
    RunInMainThreadSync([&] { running = DoIsCapture(); });
    return running;
}

bool RuvoScreenCaptureImpl::DoIsCapture() const {
    if (!m_pProvider) {
        return false;
    }
    const bool running = m_pProvider->IsRunning();
    LOG_NOTICE(kTag, "provider running state: %d", running);
    return running;
}

void RuvoScreenCaptureImpl::registerCallback(RuvoCallbackType type, RuvoCallbackEntry::Untyped callback,
                                             void* userData) {
    LOG_NOTICE(kTag, "%s, callback:%p user data:%p", __func__, reinterpret_cast<void*>(callback), userData);
    m_settings.RegisterCallback(type, callback, userData);
}

bool RuvoScreenCaptureImpl::SetLogLevel(uint32_t level, const char* folder) {
    if (!RuvoLog::InitInFolder(folder)) {
        return false;
    }
    RuvoLog::SetLevel(static_cast<int32_t>(level));
    LOG_NOTICE(kTag, "%s, level: %d", __func__, level);
    LogOsVersionInfo();
    return true;
}

void RuvoScreenCaptureImpl::LogOsVersionInfo() {
    const auto read = [](const wchar_t* name) {
        DWORD value = 0;
        DWORD size = sizeof value;
        const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                            name, RRF_RT_ANY, nullptr, &value, &size);
        return status == ERROR_SUCCESS ? static_cast<int>(value) : 0;
    };
    LOG_NOTICE(kTag, "os version info, major:%d, minor:%d", read(L"CurrentMajorVersionNumber"),
               read(L"CurrentMinorVersionNumber"));
}
