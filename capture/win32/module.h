#pragma once

#include "capture/win32/handles.h"

namespace win32 {

// Keeps the module that holds the address loaded until the process ends.
inline void PinModuleAt(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       static_cast<const wchar_t*>(address), &module);
}

// A library loaded at run time because some systems lack it. Once loaded, it stays until the process ends: not every
// library gives back all that it took when it is unloaded, and a host that starts a capture for each session would
// lose that much every time.
class Module {
public:
    Module() = default;
    explicit Module(const wchar_t* name) : m_module(LoadLibraryW(name)) {
        if (m_module) {
            PinModuleAt(m_module.get());
        }
    }

    explicit operator bool() const { return m_module != nullptr; }
    HMODULE get() const { return m_module.get(); }

    // Sets the entry point, to null when it or the library is missing.
    template <typename Function>
    bool Find(const char* name, Function*& entry) const {
        const FARPROC address = m_module ? GetProcAddress(m_module.get(), name) : nullptr;
        entry = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(address));
        return entry != nullptr;
    }

private:
    Unique<HMODULE, FreeLibrary> m_module;
};

// Keeps the module that holds this code loaded until the process ends.
inline void PinThisModule() {
    static const wchar_t anchor = 0;
    PinModuleAt(&anchor);
}

}  // namespace win32
