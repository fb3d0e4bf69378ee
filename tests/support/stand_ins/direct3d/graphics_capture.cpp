#include <windows.h>

#include <activation.h>
#include <dwmapi.h>
#include <eventtoken.h>
#include <winstring.h>

#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "tests/support/stand_ins/direct3d/device.h"
#include "tests/support/stand_ins/direct3d/dispatcher_queue.h"

namespace stand_in {

// Not in the unnamed namespace, where the compiler would conclude that nothing implements it.
struct IHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(void* sender, void* arguments) = 0;
};

namespace {

constexpr HRESULT kClosed = static_cast<HRESULT>(0x80000013);  // RO_E_CLOSED
constexpr wchar_t kClosableIid[] = L"{30d5a829-7fa4-4026-83bb-d75bae4ea99e}";

class Session;

std::map<HWND, test::Quarters> g_colors;
std::set<Session*> g_runningSessions;

bool Equals(HSTRING string, std::wstring_view text) {
    return WindowsGetStringRawBuffer(string, nullptr) == text;
}

template <typename Value>
HRESULT Answer(const char* call, Value* result, std::type_identity_t<Value> value) {
    if (Fails(call)) {
        return E_FAIL;
    }
    *result = value;
    return S_OK;
}

// An event with room for one handler. It is raised through the queue of the thread that made its source, and once on
// its way it reaches the handler even if that has been removed since.
class Event {
public:
    explicit Event(const wchar_t* handlerType) { IIDFromString(handlerType, &m_handlerType); }
    ~Event() {
        if (m_handler) {
            Misuse("the source of an event released with its handler still added");
        }
    }

    HRESULT Add(const char* call, IUnknown* handler, EventRegistrationToken* token) {
        ComPtr<IHandler> typed;
        ComPtr<IAgileObject> agile;
        if (m_handler || FAILED(handler->QueryInterface(m_handlerType, &typed)) ||
            FAILED(handler->QueryInterface(IID_PPV_ARGS(&agile)))) {
            return Misuse("a second handler, or one that is not agile or not of the event's type");
        }
        if (Fails(call)) {
            return E_FAIL;
        }
        ++Control().eventHandlers;
        m_handler = {typed.Detach(), [](IHandler* held) {
                         held->Release();
                         --Control().eventHandlers;
                     }};
        token->value = Token();
        return S_OK;
    }

    HRESULT Remove(EventRegistrationToken token) {
        if (!m_handler || token.value != Token()) {
            return Misuse("a token that no handler was added with");
        }
        m_handler = nullptr;
        return S_OK;
    }

    void Raise(Object* source) {
        if (m_handler) {
            PostToThread(m_thread, [handler = m_handler, sender = ComPtr<Object>(source)] {
                void* face = nullptr;
                sender->Give(&face);
                handler->Invoke(face, nullptr);
                sender->Release();
            });
        }
    }

private:
    INT64 Token() const { return reinterpret_cast<intptr_t>(this); }

    IID m_handlerType{};
    const DWORD m_thread = GetCurrentThreadId();
    std::shared_ptr<IHandler> m_handler;
};

class RuntimeDevice : public Object {
public:
    explicit RuntimeDevice(Device* device) : device(device) {
        static const Interface kDevice("IDirect3DDevice", L"{a37624ab-8d5f-4650-9d3e-9eae3d9bc670}", {});
        static const Interface kInspectable("IInspectable", __uuidof(IInspectable), {});
        Expose(kDevice);
        Expose(kInspectable);
    }

    const ComPtr<Device> device;
};

class Item : public Object {
public:
    Item(HWND window, HMONITOR monitor) : window(window), m_monitor(monitor) {
        static const Interface kItem("IGraphicsCaptureItem", L"{79c3f95b-31f7-4ec2-a464-632ef5d30760}",
                                     {At<&Item::GetSize>(7), At<&Item::AddClosed>(8), At<&Item::RemoveClosed>(9)});
        Expose(kItem);
    }

    // A window's item is its visible frame, without the borders that only take the mouse.
    SIZE Size() const {
        MONITORINFO monitor{sizeof monitor, {}, {}, 0};
        RECT& rect = monitor.rcMonitor;
        if (window) {
            DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect);
        } else {
            GetMonitorInfoW(m_monitor, &monitor);
        }
        return {rect.right - rect.left, rect.bottom - rect.top};
    }
    test::Quarters Colors() const { return g_colors.contains(window) ? g_colors[window] : test::kFourColors; }

    const HWND window;
    Event closed{L"{e9c610c0-a68c-5bd9-8021-8589346eeee2}"};

private:
    HRESULT GetSize(SIZE* size) { return Answer("get_Size", size, Size()); }
    HRESULT AddClosed(IUnknown* handler, EventRegistrationToken* token) {
        return closed.Add("add_Closed", handler, token);
    }
    HRESULT RemoveClosed(EventRegistrationToken token) { return closed.Remove(token); }

    const HMONITOR m_monitor;
};

// Its frames have the size that it was given, whatever size their content has.
class FramePool : public Object {
public:
    FramePool() {
        static const Interface kPool(
            "IDirect3D11CaptureFramePool", L"{24eb6d22-1975-422e-82e7-780dbd8ddf24}",
            {At<&FramePool::Recreate>(6), At<&FramePool::TryGetNextFrame>(7), At<&FramePool::AddFrameArrived>(8),
             At<&FramePool::RemoveFrameArrived>(9), At<&FramePool::CreateCaptureSession>(10)});
        static const Interface kClosable("IClosable", kClosableIid, {At<&FramePool::Close>(6)});
        Expose(kPool);
        Expose(kClosable);
    }

    HRESULT Configure(const char* call, void* devicePointer, INT32 format, INT32 buffers, SIZE size) {
        RuntimeDevice* const device = From<RuntimeDevice>(devicePointer);
        if (!device || format != DXGI_FORMAT_B8G8R8A8_UNORM || buffers < 1) {
            return Misuse("a frame pool without a device, without buffers or of another format");
        }
        if (size.cx < 1 || size.cy < 1 || Fails(call)) {
            return E_INVALIDARG;
        }
        m_device = device->device;
        m_buffers = buffers;
        m_size = size;
        m_waiting.clear();
        return S_OK;
    }

    // Null while no session feeds it.
    void SetSource(Item* item) {
        m_source = item;
        if (item && Control().firstFrameDelayMs > 0) {
            m_starting = true;
            PostToThreadLater(GetCurrentThreadId(), Control().firstFrameDelayMs,
                              [pool = ComPtr<FramePool>(this), item = ComPtr<Item>(item)] {
                                  if (pool->m_source.Get() == item.Get()) {
                                      pool->m_starting = false;
                                      pool->SourceChanged();
                                  }
                              });
        }
        SourceChanged();
    }
    void SourceChanged() {
        m_behind = true;
        Fill();
    }
    void ReturnBuffer() {
        --m_lent;
        m_behind |= Control().captureKeepsChanging;
        Fill();
    }

private:
    struct Waiting {
        std::shared_ptr<const Picture> picture;
        SIZE content;
    };

    void Fill() {
        if (!m_behind || !m_source || m_starting || m_closed || m_lent + std::ssize(m_waiting) >= m_buffers) {
            return;
        }
        m_behind = false;
        const SIZE content = m_source->Size();
        m_waiting.push_back({std::make_shared<Picture>(m_size, content, m_source->Colors()), content});
        m_frameArrived.Raise(this);
    }

    // The frames that wait are dropped, and the next comes only with the next change.
    HRESULT Recreate(void* device, INT32 format, INT32 buffers, SIZE size) {
        const HRESULT result = m_closed ? kClosed : Configure("Recreate", device, format, buffers, size);
        if (SUCCEEDED(result) && Control().captureKeepsChanging) {
            SourceChanged();
        }
        return result;
    }
    HRESULT TryGetNextFrame(void** frame);
    HRESULT AddFrameArrived(IUnknown* handler, EventRegistrationToken* token) {
        return m_frameArrived.Add("add_FrameArrived", handler, token);
    }
    HRESULT RemoveFrameArrived(EventRegistrationToken token) { return m_frameArrived.Remove(token); }
    HRESULT CreateCaptureSession(void* item, void** session);
    HRESULT Close() { return Answer("Close", &m_closed, true); }

    ComPtr<Device> m_device;
    INT32 m_buffers = 0;
    SIZE m_size{};
    ComPtr<Item> m_source;
    bool m_behind = false;    // the source has changed since the last frame
    bool m_starting = false;  // the session's first frame is not due yet
    std::deque<Waiting> m_waiting;
    INT32 m_lent = 0;
    bool m_closed = false;
    Event m_frameArrived{L"{51a947f7-79cf-5a3e-a3a5-1289cfa6dfe8}"};
};

class Surface : public Object {
public:
    explicit Surface(Texture* texture) : m_texture(texture) {
        static const Interface kSurface("IDirect3DSurface", L"{0bf4a146-13c1-4694-bee3-7abf15eaf586}", {});
        static const Interface kAccess("IDirect3DDxgiInterfaceAccess", L"{a9b3d012-3df2-4ee3-b8d1-8695f457d3c1}",
                                       {At<&Surface::GetInterface>(3)});
        Expose(kSurface);
        Expose(kAccess);
    }

private:
    HRESULT GetInterface(const IID& iid, void** object) {
        return Fails("GetInterface") ? E_FAIL : m_texture->Give(iid, object);
    }

    const ComPtr<Texture> m_texture;
};

class Frame : public Object {
public:
    Frame(FramePool* pool, ComPtr<Texture> texture, SIZE content)
        : m_pool(pool), m_texture(std::move(texture)), m_content(content) {
        static const Interface kFrame("IDirect3D11CaptureFrame", L"{fa50c623-38da-4b32-acf3-fa9734ad800e}",
                                      {At<&Frame::GetSurface>(6), At<&Frame::GetContentSize>(8)});
        Expose(kFrame);
    }
    ~Frame() override {
        m_texture->EndLoan();
        m_pool->ReturnBuffer();
    }

private:
    HRESULT GetSurface(void** surface) {
        return Fails("get_Surface") ? E_FAIL : Make<Surface>(m_texture.Get())->Give(surface);
    }
    HRESULT GetContentSize(SIZE* size) { return Answer("get_ContentSize", size, m_content); }

    const ComPtr<FramePool> m_pool;
    const ComPtr<Texture> m_texture;
    const SIZE m_content;
};

class Session : public Object {
public:
    Session(FramePool* pool, Item* item) : pool(pool), item(item) {
        static const Interface kSession("IGraphicsCaptureSession", L"{814e42a9-f70f-4ad7-939b-fddcc6eb880d}",
                                        {At<&Session::StartCapture>(6)});
        static const Interface kSession2("IGraphicsCaptureSession2", L"{2c39ae40-7d2e-5044-804e-8b6799d4cf9e}",
                                         {At<&Session::PutIsCursorCaptureEnabled>(7)});
        static const Interface kClosable("IClosable", kClosableIid, {At<&Session::Close>(6)});
        Expose(kSession);
        Expose(kClosable);
        if (Control().hasCursorProperty) {
            Expose(kSession2);
        }
        Control().cursorCaptured = true;
    }
    ~Session() override {
        if (g_runningSessions.contains(this) && !Control().faults.failed()) {
            Misuse("a running session released without being closed");
        }
        Stop();
    }

    const ComPtr<FramePool> pool;
    const ComPtr<Item> item;

private:
    HRESULT StartCapture() {
        if (Fails("StartCapture")) {
            return E_FAIL;
        }
        if (!g_runningSessions.insert(this).second) {
            return Misuse("a session started twice");
        }
        ++Control().sessionsStarted;
        ++Control().runningSessions;
        m_startedOn = GetCurrentThreadId();
        pool->SetSource(item.Get());
        return S_OK;
    }

    HRESULT PutIsCursorCaptureEnabled(unsigned char enabled) {
        if (Fails("put_IsCursorCaptureEnabled")) {
            return E_FAIL;
        }
        Control().cursorCaptured = enabled;
        return S_OK;
    }

    HRESULT Close() {
        if (Fails("Close")) {
            return E_FAIL;
        }
        Stop();
        return S_OK;
    }

    void Stop() {
        if (g_runningSessions.erase(this)) {
            --Control().runningSessions;
            Control().sessionsEndedOnAnotherThread += GetCurrentThreadId() != m_startedOn;
            pool->SetSource(nullptr);
        }
    }

    DWORD m_startedOn = 0;
};

HRESULT FramePool::TryGetNextFrame(void** frame) {
    *frame = nullptr;
    if (m_closed) {
        return Misuse("TryGetNextFrame on a closed pool");
    }
    if (Fails("TryGetNextFrame")) {
        return E_FAIL;
    }
    if (m_waiting.empty()) {
        return S_OK;
    }
    const Waiting next = m_waiting.front();
    m_waiting.pop_front();
    ++m_lent;
    if (Control().raisesSpuriousEvents) {
        m_frameArrived.Raise(this);
    }
    return Make<Frame>(this, Make<Texture>(m_device.Get(), next.picture), next.content)->Give(frame);
}

HRESULT FramePool::CreateCaptureSession(void* itemPointer, void** session) {
    Item* const item = From<Item>(itemPointer);
    if (!item) {
        return Misuse("CreateCaptureSession without an item");
    }
    return Fails("CreateCaptureSession") ? E_FAIL : Make<Session>(this, item)->Give(session);
}

class Factory : public Object {
public:
    explicit Factory(HSTRING className) {
        static const Interface kFactory("IActivationFactory", __uuidof(IActivationFactory), {});
        static const Interface kItems("IGraphicsCaptureItemInterop", L"{3628e81b-3cac-4c60-b7f4-23ce0e0c3356}",
                                      {At<&Factory::CreateForWindow>(3), At<&Factory::CreateForMonitor>(4)});
        static const Interface kPools("IDirect3D11CaptureFramePoolStatics", L"{7784056a-67aa-4d53-ae54-1088d5a8ca21}",
                                      {At<&Factory::CreatePool>(6)});
        static const Interface kInformation(
            "IApiInformationStatics", L"{997439fe-f681-4a11-b416-c13a47e8ba36}",
            {At<&Factory::IsPropertyPresent>(10), At<&Factory::IsApiContractPresentByMajor>(14)});
        Expose(kFactory);
        if (Equals(className, L"Windows.Graphics.Capture.GraphicsCaptureItem")) {
            Expose(kItems);
        } else if (Equals(className, L"Windows.Graphics.Capture.Direct3D11CaptureFramePool")) {
            Expose(kPools);
        } else if (Equals(className, L"Windows.Foundation.Metadata.ApiInformation")) {
            Expose(kInformation);
        }
    }

private:
    // As on Windows, only a visible top-level window can be captured.
    HRESULT CreateForWindow(HWND window, const IID& iid, void** item) {
        ++Control().windowItemRequests;
        const bool capturable = IsWindow(window) && GetAncestor(window, GA_ROOT) == window && IsWindowVisible(window);
        return !capturable || Fails("CreateForWindow") ? E_INVALIDARG : Make<Item>(window, nullptr)->Give(iid, item);
    }

    HRESULT CreateForMonitor(HMONITOR monitor, const IID& iid, void** item) {
        return !monitor || Fails("CreateForMonitor") ? E_INVALIDARG : Make<Item>(nullptr, monitor)->Give(iid, item);
    }

    HRESULT CreatePool(void* device, INT32 format, INT32 buffers, SIZE size, void** result) {
        const auto pool = Make<FramePool>();
        const HRESULT configured = pool->Configure("Create", device, format, buffers, size);
        return FAILED(configured) ? configured : pool->Give(result);
    }

    HRESULT IsPropertyPresent(HSTRING type, HSTRING property, unsigned char* present) {
        return Answer("IsPropertyPresent", present,
                      Control().hasCursorProperty && Equals(type, L"Windows.Graphics.Capture.GraphicsCaptureSession") &&
                          Equals(property, L"IsCursorCaptureEnabled"));
    }

    HRESULT IsApiContractPresentByMajor(HSTRING contract, UINT16 major, unsigned char* present) {
        return Answer("IsApiContractPresentByMajor", present,
                      Equals(contract, L"Windows.Foundation.UniversalApiContract") &&
                          major <= (Control().hasCaptureContract ? 8 : 7));
    }
};

}  // namespace

void ForgetCapturedColors() {
    g_colors.clear();
}

}  // namespace stand_in

using namespace stand_in;

// Exported as DllGetActivationFactory.
extern "C" HRESULT WINAPI GetStandInActivationFactory(HSTRING className, void** factory) {
    const auto lock = Lock();
    APTTYPE apartment;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&apartment, &qualifier))) {
        return Misuse("a class activated outside any apartment");
    }
    return Fails("RoGetActivationFactory") ? REGDB_E_CLASSNOTREG : Make<Factory>(className)->Give(factory);
}

STAND_IN_API HRESULT WINAPI CreateDirect3D11DeviceFromDXGIDevice(void* dxgiDevice, void** result) {
    const auto lock = Lock();
    Device* const device = Object::From<Device>(dxgiDevice, __uuidof(IDXGIDevice));
    if (!device) {
        return Misuse("CreateDirect3D11DeviceFromDXGIDevice without a DXGI device");
    }
    return Fails(__func__) ? E_FAIL : Make<RuntimeDevice>(device)->Give(__uuidof(IInspectable), result);
}

void ShowInGraphicsCapture(HWND window, const test::Quarters& colors) {
    const auto lock = Lock();
    g_colors[window] = colors;
    for (Session* session : g_runningSessions) {
        if (session->item->window == window) {
            session->pool->SourceChanged();
        }
    }
}

void CloseGraphicsCaptureItems() {
    const auto lock = Lock();
    for (Session* session : g_runningSessions) {
        session->pool->SetSource(nullptr);
        session->item->closed.Raise(session->item.Get());
    }
}
