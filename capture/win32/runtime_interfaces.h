#pragma once

#include <windows.h>

#include <eventtoken.h>
#include <inspectable.h>

// As much of the Windows Runtime's binary interface as the library calls; MinGW declares none of it. The order of the
// methods is the contract. An interface ends at the last one in use, and none may have a virtual destructor.
namespace win32::runtime {

using Boolean = unsigned char;

struct SizeInt32 {
    bool operator==(const SizeInt32&) const = default;

    INT32 width;
    INT32 height;
};

enum class DirectXPixelFormat : INT32 { B8G8R8A8UIntNormalized = 87 };

// The delegate types of IDirect3D11CaptureFramePool's FrameArrived and of IGraphicsCaptureItem's Closed.
inline constexpr IID kFrameArrivedHandler{0x51a947f7, 0x79cf, 0x5a3e, {0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6, 0xdf, 0xe8}};
inline constexpr IID kClosedHandler{0xe9c610c0, 0xa68c, 0x5bd9, {0x80, 0x21, 0x85, 0x89, 0x34, 0x6e, 0xee, 0xe2}};

struct IClosable : IInspectable {
    static constexpr IID kIid{0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

struct IApiInformationStatics : IInspectable {
    static constexpr IID kIid{0x997439fe, 0xf681, 0x4a11, {0xb4, 0x16, 0xc1, 0x3a, 0x47, 0xe8, 0xba, 0x36}};
    virtual HRESULT STDMETHODCALLTYPE IsTypePresent(HSTRING type, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresent(HSTRING type, HSTRING method, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresentWithArity(HSTRING type, HSTRING method, UINT32 arity,
                                                               Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEventPresent(HSTRING type, HSTRING event, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyPresent(HSTRING type, HSTRING property, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsReadOnlyPropertyPresent(HSTRING type, HSTRING property, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsWriteablePropertyPresent(HSTRING type, HSTRING property, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEnumNamedValuePresent(HSTRING type, HSTRING value, Boolean* present) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsApiContractPresentByMajor(HSTRING contract, UINT16 major, Boolean* present) = 0;
};

struct IDirect3DDevice : IInspectable {
    static constexpr IID kIid{0xa37624ab, 0x8d5f, 0x4650, {0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6, 0x70}};
};

struct IDirect3DSurface : IInspectable {
    static constexpr IID kIid{0x0bf4a146, 0x13c1, 0x4694, {0xbe, 0xe3, 0x7a, 0xbf, 0x15, 0xea, 0xf5, 0x86}};
};

struct IDirect3DDxgiInterfaceAccess : IUnknown {
    static constexpr IID kIid{0xa9b3d012, 0x3df2, 0x4ee3, {0xb8, 0xd1, 0x86, 0x95, 0xf4, 0x57, 0xd3, 0xc1}};
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

struct IGraphicsCaptureItem : IInspectable {
    static constexpr IID kIid{0x79c3f95b, 0x31f7, 0x4ec2, {0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3, 0x07, 0x60}};
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IUnknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};

struct IGraphicsCaptureItemInterop : IUnknown {
    static constexpr IID kIid{0x3628e81b, 0x3cac, 0x4c60, {0xb7, 0xf4, 0x23, 0xce, 0x0e, 0x0c, 0x33, 0x56}};
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** item) = 0;
};

struct IGraphicsCaptureSession : IInspectable {
    static constexpr IID kIid{0x814e42a9, 0xf70f, 0x4ad7, {0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb, 0x88, 0x0d}};
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

struct IGraphicsCaptureSession2 : IInspectable {
    static constexpr IID kIid{0x2c39ae40, 0x7d2e, 0x5044, {0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4, 0xcf, 0x9e}};
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(Boolean* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(Boolean enabled) = 0;
};

struct IDirect3D11CaptureFrame : IInspectable {
    static constexpr IID kIid{0xfa50c623, 0x38da, 0x4b32, {0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad, 0x80, 0x0e}};
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(INT64* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* size) = 0;
};

struct IDirect3D11CaptureFramePool : IInspectable {
    static constexpr IID kIid{0x24eb6d22, 0x1975, 0x422e, {0x82, 0xe7, 0x78, 0x0d, 0xbd, 0x8d, 0xdf, 0x24}};
    virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                               SizeInt32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IUnknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                           IGraphicsCaptureSession** session) = 0;
};

struct IDirect3D11CaptureFramePoolStatics : IInspectable {
    static constexpr IID kIid{0x7784056a, 0x67aa, 0x4d53, {0xae, 0x54, 0x10, 0x88, 0xd5, 0xa8, 0xca, 0x21}};
    virtual HRESULT STDMETHODCALLTYPE Create(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                             SizeInt32 size, IDirect3D11CaptureFramePool** pool) = 0;
};

}  // namespace win32::runtime
