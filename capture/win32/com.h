#pragma once

#include <windows.h>

#include <objbase.h>
#include <wrl/client.h>

namespace win32 {

using Microsoft::WRL::ComPtr;

// Keeps the calling thread in the multithreaded apartment, and must be destroyed on that thread. False, with nothing to
// undo, where the thread could not join, as one in a single-threaded apartment cannot.
class MultithreadedApartment {
public:
    MultithreadedApartment() = default;
    MultithreadedApartment(const MultithreadedApartment&) = delete;
    MultithreadedApartment& operator=(const MultithreadedApartment&) = delete;
    ~MultithreadedApartment() {
        if (m_joined) {
            CoUninitialize();
        }
    }

    explicit operator bool() const { return m_joined; }

private:
    const bool m_joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
};

// A failed call, in code that makes many in a row. Whoever uses Check catches this before returning to its caller.
struct ComError {
    HRESULT result;
};

inline void Check(HRESULT result) {
    if (FAILED(result)) {
        throw ComError{result};
    }
}

// An interface that the system's headers do not declare carries its identifier as kIid.
template <typename Interface>
const IID& IidOf() {
    if constexpr (requires { Interface::kIid; }) {
        return Interface::kIid;
    } else {
        return __uuidof(Interface);
    }
}

// The object's other interface. Throws ComError.
template <typename Interface>
ComPtr<Interface> Query(IUnknown* object) {
    ComPtr<Interface> other;
    Check(object->QueryInterface(IidOf<Interface>(), &other));
    return other;
}

}  // namespace win32
