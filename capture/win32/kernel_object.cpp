#include "capture/win32/kernel_object.h"

namespace KernelObject {
namespace {

// A section that is only reserved maps without complaint, and then faults at the first access.
bool IsCommitted(const void* view, uint64_t size) {
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(view, &region, sizeof region) && region.State == MEM_COMMIT && region.RegionSize >= size;
}

}  // namespace

std::shared_ptr<SECURITY_ATTRIBUTES> MakeNullDaclSecurityAttributes(bool enable, SECURITY_DESCRIPTOR* descriptor) {
    if (!enable) {
        return nullptr;
    }
    InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(descriptor, TRUE, nullptr, FALSE);
    return std::make_shared<SECURITY_ATTRIBUTES>(SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE});
}

bool EventObject::Create(const std::wstring& name, bool manualReset, bool initialState, bool nullDacl) {
    Close();
    SECURITY_DESCRIPTOR descriptor;
    const auto security = MakeNullDaclSecurityAttributes(nullDacl, &descriptor);
    return Hold(CreateEventW(security.get(), manualReset, initialState, name.c_str()));
}

bool EventObject::Open(const std::wstring& name) {
    Close();
    return Hold(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
}

bool MutexObject::Create(const std::wstring& name, bool nullDacl) {
    Close();
    SECURITY_DESCRIPTOR descriptor;
    const auto security = MakeNullDaclSecurityAttributes(nullDacl, &descriptor);
    return Hold(CreateMutexW(security.get(), FALSE, name.c_str()));
}

bool MutexObject::Open(const std::wstring& name) {
    Close();
    return Hold(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
}

bool FileMappingObject::Create(const std::wstring& name, uint64_t size, bool nullDacl) {
    Close();
    SECURITY_DESCRIPTOR descriptor;
    const auto security = MakeNullDaclSecurityAttributes(nullDacl, &descriptor);
    return Map(CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                  static_cast<DWORD>(size), name.c_str()),
               name, size);
}

bool FileMappingObject::Open(const std::wstring& name, uint64_t size) {
    Close();
    return Map(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), name, size);
}

bool FileMappingObject::Map(HANDLE section, const std::wstring& name, uint64_t size) {
    m_size = size;
    if (!Hold(section) || !GetBuffer()) {
        // A handle would keep the name taken, and the peer from putting a usable section in its place.
        Close();
        return false;
    }
    m_name = name;
    return true;
}

void FileMappingObject::Close() {
    m_size = 0;
    m_name.clear();
    m_view.reset();
    KernelObjectBase::Close();
}

uint8_t* FileMappingObject::GetBuffer() {
    if (!m_view && GetHandle()) {
        m_view.reset(MapViewOfFile(GetHandle(), FILE_MAP_ALL_ACCESS, 0, 0, m_size));
        if (m_view && !IsCommitted(m_view.get(), m_size)) {
            m_view.reset();
            SetLastError(ERROR_NOACCESS);
        }
    }
    return static_cast<uint8_t*>(m_view.get());
}

}  // namespace KernelObject
