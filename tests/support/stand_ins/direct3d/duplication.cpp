#include <dxgi1_2.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "tests/support/stand_ins/direct3d/device.h"

namespace stand_in {
namespace {

struct Desktop {
    test::Quarters colors = test::kFourColors;
    int version = 0;  // rises with every change
    int access = 0;   // duplications of an earlier value have lost theirs
    std::set<std::wstring> duplicatedOutputs;
} g_desktop;

class Duplication : public Object {
public:
    Duplication(Device* device, const DXGI_OUTPUT_DESC& output) : m_device(device), m_output(output) {
        static const Interface kDuplication(
            "IDXGIOutputDuplication", __uuidof(IDXGIOutputDuplication),
            {At<&Duplication::AcquireNextFrame>(8), At<&Duplication::ReleaseFrame>(14)});
        Expose(kDuplication);
        g_desktop.duplicatedOutputs.insert(m_output.DeviceName);
    }
    ~Duplication() override { g_desktop.duplicatedOutputs.erase(m_output.DeviceName); }

private:
    HRESULT AcquireNextFrame(UINT timeout, DXGI_OUTDUPL_FRAME_INFO* information, void** resource) {
        ++Control().acquisitionAttempts;
        if (m_acquired || timeout != 0) {
            return Misuse("AcquireNextFrame that waits, or before the last frame was released");
        }
        m_lost |= m_access != g_desktop.access || m_output.Rotation != Control().rotation || m_device->IsRemoved() ||
                  Control().duplicationRefusal == E_ACCESSDENIED || Fails("AcquireNextFrame");
        if (m_lost) {
            return DXGI_ERROR_ACCESS_LOST;
        }
        *information = {};
        if (m_acquisitions++ < Control().acquisitionsBeforeImage) {
            return GiveWithoutImage(resource);
        }
        if (!m_picture || m_version != g_desktop.version) {
            Paint();
        } else if (!Control().desktopKeepsChanging) {
            return Control().pointerMoves ? GiveWithoutImage(resource) : DXGI_ERROR_WAIT_TIMEOUT;
        }
        ++Control().acquisitions;
        information->AccumulatedFrames = 1;
        QueryPerformanceCounter(&information->LastPresentTime);
        m_acquired = Make<Texture>(m_device.Get(), m_picture);
        return m_acquired->Give(__uuidof(IDXGIResource), resource);
    }

    // Its texture is black, which is what the desktop never shows.
    HRESULT GiveWithoutImage(void** resource) {
        ++Control().acquisitionsWithoutImage;
        const RECT& rect = m_output.DesktopCoordinates;
        const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
        m_acquired = Make<Texture>(m_device.Get(), std::make_shared<Picture>(size, size, test::Solid(test::kBlack)));
        return m_acquired->Give(__uuidof(IDXGIResource), resource);
    }

    HRESULT ReleaseFrame() {
        if (!m_acquired) {
            return Misuse("ReleaseFrame without a frame");
        }
        m_acquired->EndLoan();
        m_acquired.Reset();
        m_lost |= Fails("ReleaseFrame");
        return m_lost ? DXGI_ERROR_ACCESS_LOST : S_OK;
    }

    void Paint() {
        const RECT& rect = m_output.DesktopCoordinates;
        SIZE size{rect.right - rect.left, rect.bottom - rect.top};
        test::Quarters colors = m_output.Monitor ? g_desktop.colors : test::Solid(test::kGrey);
        if (m_output.Rotation == DXGI_MODE_ROTATION_ROTATE180) {
            std::ranges::reverse(colors);
        } else if (m_output.Rotation > DXGI_MODE_ROTATION_IDENTITY) {
            std::swap(size.cx, size.cy);
        }
        m_picture = std::make_shared<Picture>(size, size, colors);
        m_version = g_desktop.version;
    }

    const ComPtr<Device> m_device;
    const DXGI_OUTPUT_DESC m_output;
    const int m_access = g_desktop.access;
    bool m_lost = false;
    std::shared_ptr<const Picture> m_picture;
    int m_version = 0;
    int m_acquisitions = 0;
    ComPtr<Texture> m_acquired;
};

class Output : public Object {
public:
    explicit Output(const DXGI_OUTPUT_DESC& description) : m_description(description) {
        static const Interface kOutput("IDXGIOutput", __uuidof(IDXGIOutput), {At<&Output::GetDesc>(7)});
        static const Interface kOutput1("IDXGIOutput1", __uuidof(IDXGIOutput1), {At<&Output::DuplicateOutput>(22)});
        Expose(kOutput);
        Expose(kOutput1);
    }

private:
    HRESULT GetDesc(DXGI_OUTPUT_DESC* description) {
        if (Fails("GetDesc")) {
            return E_FAIL;
        }
        *description = m_description;
        return S_OK;
    }

    HRESULT DuplicateOutput(void* devicePointer, void** duplication) {
        Device* const device = From<Device>(devicePointer);
        if (!device || g_desktop.duplicatedOutputs.contains(m_description.DeviceName)) {
            return Misuse("DuplicateOutput without a device, or of an output that the process duplicates already");
        }
        ++Control().duplicationAttempts;
        if (const HRESULT refusal = Control().duplicationRefusal; FAILED(refusal)) {
            return refusal;
        }
        if (device->IsRemoved() || Fails("DuplicateOutput")) {
            return E_ACCESSDENIED;
        }
        return Make<Duplication>(device, m_description)->Give(duplication);
    }

    const DXGI_OUTPUT_DESC m_description;
};

class Adapter : public Object {
public:
    Adapter() {
        static const Interface kAdapter("IDXGIAdapter", __uuidof(IDXGIAdapter), {At<&Adapter::EnumOutputs>(7)});
        Expose(kAdapter);
        AddOutput(test::kExtraOutput, {0, 0, test::kExtraOutputSize.cx, test::kExtraOutputSize.cy}, nullptr);
        EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(this));
    }

private:
    static BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM adapter) {
        MONITORINFOEXW information{};
        information.cbSize = sizeof information;
        GetMonitorInfoW(monitor, &information);
        reinterpret_cast<Adapter*>(adapter)->AddOutput(information.szDevice, information.rcMonitor, monitor);
        return TRUE;
    }

    void AddOutput(const wchar_t* name, const RECT& rect, HMONITOR monitor) {
        m_outputs.push_back({{}, rect, TRUE, Control().rotation, monitor});
        lstrcpyW(m_outputs.back().DeviceName, name);
    }

    HRESULT EnumOutputs(UINT index, void** output) {
        Control().outputSearches += index == 0;
        if (Fails("EnumOutputs")) {
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        }
        return index < m_outputs.size() ? Make<Output>(m_outputs[index])->Give(output) : DXGI_ERROR_NOT_FOUND;
    }

    std::vector<DXGI_OUTPUT_DESC> m_outputs;
};

}  // namespace

HRESULT GiveAdapter(const IID& iid, void** adapter) {
    return Make<Adapter>()->Give(iid, adapter);
}

}  // namespace stand_in

using namespace stand_in;

void ShowOnDuplicatedDesktop(const test::Quarters& colors) {
    const auto lock = Lock();
    g_desktop.colors = colors;
    ++g_desktop.version;
}

void LoseDuplicationAccess() {
    const auto lock = Lock();
    ++g_desktop.access;
}
