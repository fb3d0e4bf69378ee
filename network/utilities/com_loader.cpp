#include "network/utilities/com_loader.h"

#include <string>

#include "xplatform/common/ref_ptr.h"

namespace {

HMODULE FindOrLoad(const wchar_t* dllName) {
    if (const HMODULE loaded = GetModuleHandleW(dllName)) {
        return loaded;
    }
    wchar_t executable[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return nullptr;
    }
    std::wstring path(executable, length);
    path.replace(path.rfind(L'\\') + 1, std::wstring::npos, dllName);
    return path.size() < MAX_PATH ? LoadLibraryW(path.c_str()) : nullptr;
}

}  // namespace

HRESULT CreateComInstanceFromDll(const wchar_t* dllName, REFCLSID classId, REFIID interfaceId, void** object) {
    if (!object) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    const HMODULE module = dllName ? FindOrLoad(dllName) : nullptr;
    const FARPROC entry = module ? GetProcAddress(module, "DllGetClassObject") : nullptr;
    if (!entry) {
        return E_FAIL;
    }
    void* found = nullptr;
    reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(entry))(classId, __uuidof(IClassFactory), &found);
    const auto factory = ruvo::ref_ptr<IClassFactory>::adopt(static_cast<IClassFactory*>(found));
    return factory ? factory->CreateInstance(nullptr, interfaceId, object) : E_FAIL;
}
