/*
 * Builds COM method tables at run time, and keeps the identity and lifetime of the objects behind
 * them. An Interface starts with a misuse reporter in all of its slots; the three IUnknown methods
 * and then the class's own slots are laid over it. A caller's interface pointer is a Face, which
 * begins with that table, so a call lands in a Thunk that takes Lock and runs the method on the
 * face's object.
 */
#include "tests/support/stand_ins/direct3d/object.h"

#include <algorithm>
#include <cstdio>

namespace stand_in {
namespace {

HRESULT STDMETHODCALLTYPE UnexpectedMethod(Object::Face* face) {
    std::fprintf(stderr, "In %s: ", face->type->name);
    return Misuse("a method that the stand-in does not have");
}

IID ParseIid(const wchar_t* text) {
    IID iid{};
    IIDFromString(text, &iid);
    return iid;
}

}  // namespace

std::unique_lock<win32::RecursiveMutex> Lock() {
    // Not std::recursive_mutex, which gets an event when it is first contended, at any time in a long run, and then
    // looks like a handle that the library left behind.
    static auto& mutex = *new win32::RecursiveMutex;
    return std::unique_lock(mutex);
}

HRESULT Misuse(const char* what) {
    std::fprintf(stderr, "Direct3D misused: %s\n", what);
    std::fflush(stderr);
    ++Control().misuses;
    return DXGI_ERROR_INVALID_CALL;
}

Interface::Interface(const char* name, const IID& iid, std::initializer_list<Slot> slots) : name(name), iid(iid) {
    table.fill(reinterpret_cast<void*>(UnexpectedMethod));
    const auto unknown = {At<&Object::QueryInterface>(0), At<&Object::AddRef>(1), At<&Object::Release>(2)};
    // The class's slots come second, so one for index 0, 1 or 2 replaces the common method.
    for (const auto& list : {unknown, slots}) {
        for (const Slot& slot : list) {
            table.at(slot.index) = slot.function;
        }
    }
}

Interface::Interface(const char* name, const wchar_t* iid, std::initializer_list<Slot> slots)
    : Interface(name, ParseIid(iid), slots) {}

HRESULT Object::QueryInterface(const IID& iid, void** result) {
    // The switch is asked only about a face with this very iid, so a query for IUnknown that no
    // face lists uses up no countdown.
    if (std::ranges::any_of(m_faces,
                            [&](const Face& face) { return face.type->iid == iid && Fails(face.type->name); })) {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    return Give(iid, result);
}

HRESULT Object::Give(const IID& iid, void** result) {
    for (Face& face : m_faces) {
        if (iid == face.type->iid || iid == __uuidof(IUnknown)) {
            AddRef();
            *result = &face;
            return S_OK;
        }
    }
    *result = nullptr;
    return E_NOINTERFACE;
}

ULONG Object::AddRef() {
    return ++m_references;
}

ULONG Object::Release() {
    // Kept in a local, since m_references is gone once the object has deleted itself.
    const ULONG left = --m_references;
    if (left == 0) {
        delete this;
    }
    return left;
}

}  // namespace stand_in
