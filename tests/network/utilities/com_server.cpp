#include "tests/network/utilities/com_server.h"

namespace {

// Lives as long as the DLL, and only counts its references.
template <typename Interface>
struct Counted : Interface {
    STDMETHODIMP QueryInterface(REFIID id, void** out) override {
        *out = id == __uuidof(Interface) ? this : nullptr;
        if (*out) {
            AddRef();
        }
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    ULONG references = 0;
};

struct Object : Counted<IPersist> {
    STDMETHODIMP GetClassID(CLSID* id) override {
        *id = kTestClass;
        return S_OK;
    }
} g_object;

struct Factory : Counted<IClassFactory> {
    STDMETHODIMP CreateInstance(IUnknown*, REFIID id, void** out) override { return g_object.QueryInterface(id, out); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
} g_factory;

}  // namespace

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** out) {
    return classId == kTestClass ? g_factory.QueryInterface(interfaceId, out) : CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return g_object.references + g_factory.references == 0 ? S_OK : S_FALSE;
}
