#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/win32/handles.h"

// Named objects that are shared with another process. Create and Open close what was held before; when they fail, the
// wrapper is empty and GetLastError tells why. Each wrapper is for one thread at a time.
namespace KernelObject {

// Attributes that let every account open the object; null, which means default security, unless enabled. They point to
// the descriptor, which must outlive their use.
std::shared_ptr<SECURITY_ATTRIBUTES> MakeNullDaclSecurityAttributes(bool enable, SECURITY_DESCRIPTOR* descriptor);

class KernelObjectBase {
public:
    virtual ~KernelObjectBase() = default;

    virtual void Close() { m_handle.reset(); }
    HANDLE GetHandle() const { return m_handle.get(); }

protected:
    bool Hold(HANDLE handle) {
        m_handle.reset(handle);
        return handle != nullptr;
    }

private:
    win32::UniqueHandle m_handle;
};

class EventObject : public KernelObjectBase {
public:
    bool Create(const std::wstring& name, bool manualReset, bool initialState, bool nullDacl);
    bool Open(const std::wstring& name);
};

class MutexObject : public KernelObjectBase {
public:
    bool Create(const std::wstring& name, bool nullDacl);
    bool Open(const std::wstring& name);
};

// Memory backed by the paging file, with a view of its first `size` bytes.
class FileMappingObject : public KernelObjectBase {
public:
    bool Create(const std::wstring& name, uint64_t size, bool nullDacl);
    bool Open(const std::wstring& name, uint64_t size);
    void Close() override;

    // Null unless all GetSize() bytes are there to be read and written.
    uint8_t* GetBuffer();
    const std::wstring& GetName() const { return m_name; }
    uint64_t GetSize() const { return m_size; }

private:
    bool Map(HANDLE section, const std::wstring& name, uint64_t size);

    std::wstring m_name;
    win32::UniqueView m_view;
    uint64_t m_size = 1024;
};

}  // namespace KernelObject
