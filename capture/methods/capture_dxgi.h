#pragma once

#include <dxgi1_2.h>

#include <functional>
#include <string>

#include "capture/control/capture_config.h"
#include "capture/methods/retry_back_off.h"
#include "capture/win32/direct3d.h"
#include "capture/win32/gdi.h"
#include "capture/win32/module.h"

// Captures a whole monitor through desktop duplication, of one output at a time. It never waits for a picture.
// For the capture thread; construction and destruction are for any, while that one does not use it.
class RuvoCaptureDXGI {
public:
    RuvoCaptureDXGI() { LoadD3D11(); }
    RuvoCaptureDXGI(const RuvoCaptureDXGI&) = delete;
    RuvoCaptureDXGI& operator=(const RuvoCaptureDXGI&) = delete;
    ~RuvoCaptureDXGI() { FreeD3D11(); }

    static bool CanUse(const RuvoCaptureConfig& config);

    // Takes a picture of the frame's size, whose rows are `pitch` bytes apart, while it can be read. False when it was
    // of no use.
    using PictureReader = std::function<bool(const uint8_t* picture, int pitch)>;

    // Writes every pixel of `data`, a frame of the configuration's size. The exception is a desktop that has not
    // changed while what the last call gave still stands: then `newFrame` is cleared and nothing is written. Given a
    // reader, a picture of just the frame's size goes to that in place of `data`. After a failure `data` may hold
    // anything.
    bool GetFrame(uint8_t* data, const RuvoCaptureConfig& config, bool holdsLastImage, bool& newFrame,
                  const PictureReader& read = nullptr);

    // Gives back all that the graphics card holds for it. The next GetFrame starts afresh.
    void ReleaseDuplication();

    // Resizes one top-down 32-bit image into another. Does nothing when GDI has no bitmaps of these sizes to give.
    void StretchFrame(uint8_t* destination, SIZE destinationSize, const uint8_t* source, SIZE sourceSize);

    // Moves the calling thread to the desktop that receives the user's input.
    static bool SwitchToInputDesktop();

private:
    // A memory DC with a bitmap whose pixels can be reached.
    class DibHolder {
    public:
        // Keeps a bitmap that has this size already. On failure there are no bits.
        void Create(SIZE size);
        void Release();

        HDC dc() const { return m_dc.get(); }
        uint8_t* bits() const { return m_dib.bits; }
        size_t bytes() const { return size_t{win32::kBytesPerPixel} * m_size.cx * m_size.cy; }

    private:
        win32::UniqueMemoryDC m_dc;
        win32::Dib m_dib;
        win32::Selection m_selection;
        SIZE m_size{};
    };

    bool LoadD3D11();
    void FreeD3D11();
    bool CreateDuplication(const std::wstring& deviceName);
    // CreateDuplication, unless the output refused one a moment ago.
    bool TryToDuplicate(const std::wstring& deviceName);
    win32::ComPtr<IDXGIOutput> FindUprightOutput(const std::wstring& deviceName);
    // Takes the desktop's next image, if there is one, into the staging texture. Gives the result of acquiring it.
    HRESULT AcquireImage();
    bool ReadImage(uint8_t* data, SIZE size, const PictureReader& read) const;

    win32::Module m_d3d11;
    PFN_D3D11_CREATE_DEVICE m_createDevice = nullptr;
    win32::Direct3DDevice m_direct3D;
    win32::ComPtr<IDXGIOutputDuplication> m_duplication;
    win32::ComPtr<IDXGIOutput> m_output;
    win32::StagingTexture m_image;  // has a picture only while that is what the desktop last showed
    // Of the duplicated output, or of one that the device's adapter turned out not to have; else empty.
    std::wstring m_outputName;
    bool m_lastAcquisitionSucceeded = true;
    std::wstring m_refusedOutput;  // that could not be duplicated the last time
    RetryBackOff m_refusals;

    DibHolder m_stretchDestination;
    DibHolder m_stretchSource;
};
