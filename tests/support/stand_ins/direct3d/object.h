#pragma once

#include <windows.h>

#include <objbase.h>

#include <array>
#include <initializer_list>
#include <list>
#include <mutex>
#include <utility>

#include "capture/win32/com.h"
#include "capture/win32/recursive_mutex.h"
#include "tests/support/stand_ins/direct3d/control.h"

// COM objects whose method tables are put together slot by slot. So the stand-in need not write out the many methods
// that nobody should call, and shares no declaration, and no mistake in one, with the library.
namespace stand_in {

using win32::ComPtr;

// Guards all of the stand-in's state. Every method runs under it.
[[nodiscard]] std::unique_lock<win32::RecursiveMutex> Lock();

inline test::Direct3DControl& Control() {
    return *Direct3DStandIn();
}
inline bool Fails(const char* call) {
    return Control().faults.Fails(call);
}
// Reports a broken rule, and gives the result for the call that broke it.
HRESULT Misuse(const char* what);

struct Slot {
    size_t index;
    void* function;
};

// An interface with the methods that one class has for it. A call of any other is a misuse.
struct Interface {
    Interface(const char* name, const IID& iid, std::initializer_list<Slot> slots);
    Interface(const char* name, const wchar_t* iid, std::initializer_list<Slot> slots);

    const char* name;
    IID iid;
    std::array<void*, 128> table;
};

// Begins with one reference. The interfaces must outlive it.
class Object {
public:
    // What an interface pointer points to.
    struct Face {
        void* const* table;
        const Interface* type;
        Object* object;
    };

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(const IID& iid, void** result);
    ULONG AddRef();
    ULONG Release();

    // These add a reference, and never fail on demand.
    HRESULT Give(const IID& iid, void** result);
    HRESULT Give(void** result) { return Give(m_faces.front().type->iid, result); }

    // Null unless the pointer is to that interface of such an object; without one, to its first.
    template <typename Class>
    static Class* From(void* pointer, const IID& iid) {
        const auto* face = static_cast<const Face*>(pointer);
        return face && face->type->iid == iid ? dynamic_cast<Class*>(face->object) : nullptr;
    }
    template <typename Class>
    static Class* From(void* pointer) {
        return pointer ? From<Class>(pointer, static_cast<Face*>(pointer)->object->m_faces.front().type->iid) : nullptr;
    }

protected:
    Object() { ++Control().liveObjects; }
    virtual ~Object() { --Control().liveObjects; }

    void Expose(const Interface& type) { m_faces.push_back({type.table.data(), &type, this}); }

private:
    std::list<Face> m_faces;
    ULONG m_references = 1;
};

template <typename Class, typename... Arguments>
ComPtr<Class> Make(Arguments&&... arguments) {
    ComPtr<Class> object;
    *object.GetAddressOf() = new Class(std::forward<Arguments>(arguments)...);
    return object;
}

template <auto Method>
struct Thunk;

template <typename Class, typename Result, typename... Parameters, Result (Class::*Method)(Parameters...)>
struct Thunk<Method> {
    static Result STDMETHODCALLTYPE Call(Object::Face* face, Parameters... arguments) {
        const auto lock = Lock();
        return (static_cast<Class*>(face->object)->*Method)(arguments...);
    }
};

// The method at that place in the table, where QueryInterface has 0.
template <auto Method>
Slot At(size_t index) {
    return {index, reinterpret_cast<void*>(&Thunk<Method>::Call)};
}

}  // namespace stand_in
