#pragma once

#include <atomic>
#include <cstdint>

// Base of intrusively counted objects. An object is born with its creator's reference and dies inside the Release that
// drops the last one. The count belongs to one thread at a time; objects that threads share use CRefCountSafe.
class CRefCount {
public:
    CRefCount() = default;
    CRefCount(const CRefCount&) = delete;
    CRefCount& operator=(const CRefCount&) = delete;
    virtual ~CRefCount() = default;

    // Returns the new count.
    virtual uint32_t AddRef() { return ++m_refCount; }

    // Returns true when this was the last reference.
    virtual bool Release() { return FinishRelease(--m_refCount); }

    // The object to which calls queued for this one are tied. A derived class may name another object, or none.
    virtual CRefCount* GetOwner() { return this; }

    // Whether the object that this one stands for still exists. Queued calls of an invalid owner are skipped.
    virtual bool IsValid() { return true; }

protected:
    bool FinishRelease(uint32_t remaining) {
        if (remaining != 0) {
            return false;
        }
        delete this;
        return true;
    }

    uint32_t m_refCount = 1;
};

// A count that any number of threads may raise and lower at once. It protects nothing else of the object.
class CRefCountSafe : public CRefCount {
public:
    uint32_t AddRef() override { return ++std::atomic_ref(m_refCount); }
    bool Release() override { return FinishRelease(--std::atomic_ref(m_refCount)); }

protected:
    // Drops the caller's reference and returns true, unless it is the only one. For an object that must not die on
    // just any thread, and whose Release therefore passes the last reference on.
    bool ReleaseUnlessLast() {
        const std::atomic_ref count(m_refCount);
        uint32_t seen = count;
        while (seen > 1 && !count.compare_exchange_weak(seen, seen - 1)) {
        }
        return seen > 1;
    }
};
