#include "network/serialisation/bi_container_impl.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "network/serialisation/bi_codec.h"

namespace {

// Containers whose last reference went while the thread was freeing another container, and whether it is.
struct free_list {
    bi_container* first = nullptr;
    bool freeing = false;
};

// How many destructors of objects, each run by a free with a list of its own, stand on the thread's stack. Past a few
// the lists are shared again, so that a chain of objects that each keep a tree cannot nest the frees without bound.
constexpr uint32_t kMaxOwnFreeLists = 4;

// One thread-local for both, since the C runtime allocates each thread-local on its first use.
struct thread_frees {
    free_list list;
    uint32_t own_lists = 0;
};
thread_local thread_frees t_frees;

}  // namespace

bool bi_object::Release() {
    free_list& frees = t_frees.list;
    if (!frees.freeing || t_frees.own_lists >= kMaxOwnFreeLists) {
        return CRefCountSafe::Release();
    }
    // The list of the free further up the stack waits meanwhile, so that what the destructor lets go is freed at once.
    const free_list outer = std::exchange(frees, {});
    ++t_frees.own_lists;
    const bool last = CRefCountSafe::Release();
    --t_frees.own_lists;
    frees = outer;
    return last;
}

bool bi_container::Release() {
    if (--std::atomic_ref(m_refCount) != 0) {
        return false;
    }
    free_list& frees = t_frees.list;
    if (frees.freeing) {
        m_next_to_free = frees.first;
        frees.first = this;
        return true;
    }
    frees.freeing = true;
    delete this;
    while (bi_container* const next = frees.first) {
        frees.first = next->m_next_to_free;
        delete next;
    }
    frees.freeing = false;
    return true;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::serialize(uint8_t*& data, uint32_t& length) const {
    bi_serialize_impl measure;
    if (!bi_codec::write(*this, measure)) {
        return false;
    }
    void* const block = std::malloc(measure.tell());
    bi_serialize_impl memory(block, measure.tell());
    if (!block || !bi_codec::write(*this, memory)) {
        return false;
    }
    memory.detach(data, length, true);
    return true;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_type(Key key, uint32_t& type) const {
    const bi_entry* const entry = this->entries().at(index_of(key));
    type = entry ? entry->type : 0;
    return entry != nullptr;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t11_string(Key key, const char*& text, uint32_t& length) const {
    const bi_entry* const entry = find(key, bi_t11_string);
    if (entry) {
        text = reinterpret_cast<const char*>(entry->bytes.get());
        length = entry->length;
    }
    return entry != nullptr;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t12_buffer(Key key, const uint8_t*& bytes, uint32_t& length) const {
    const bi_entry* const entry = find(key, bi_t12_buffer);
    if (entry) {
        bytes = entry->bytes.get();
        length = entry->length;
    }
    return entry != nullptr;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t12_buffer_copy(Key key, tag_bi_buf& holder) const {
    const bi_entry* const entry = find(key, bi_t12_buffer);
    return entry && (entry->length == 0 || holder.store(bi_bytes_view(entry->bytes.get(), entry->length)));
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t1_object(Key key, bi_object** object) const {
    return get_object(key, bi_t1_object, object);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t13_bundler(Key key, bi_bundler_read** bundle) const {
    return get_object(key, bi_t13_bundler, bundle);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t14_array(Key key, bi_array_read** array) const {
    return get_object(key, bi_t14_array, array);
}

template <typename Interface, typename Key>
const bi_entry* bi_container_impl<Interface, Key>::find(Key key, bi_type type) const {
    const bi_entry* const entry = this->entries().at(index_of(key));
    return entry && entry->type == type ? entry : nullptr;
}

template <typename Interface, typename Key>
template <typename Object>
bool bi_container_impl<Interface, Key>::get_object(Key key, bi_type type, Object** object) const {
    if (!object) {
        return false;
    }
    const bi_entry* const entry = find(key, type);
    *object = entry ? static_cast<Object*>(ruvo::ref_ptr(entry->object).detach()) : nullptr;
    return entry != nullptr;
}

// Only a decoded value can have a length other than its type's width.
template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_bytes(Key key, bi_type type, void* value, uint32_t width) const {
    const bi_entry* const entry = find(key, type);
    if (!entry || entry->length != width) {
        return false;
    }
    std::memcpy(value, entry->bytes.get(), width);
    return true;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::deserialize(const void* bytes, uint32_t count) {
    // Reading writes nothing, and the bytes are taken back before the stream could free them.
    bi_serialize_impl memory(const_cast<void*>(bytes), count);
    const bool decoded = bi_codec::read(*this, memory);
    uint8_t* borrowed = nullptr;
    memory.detach(borrowed, count, true);
    return decoded;
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t13_bundler(Key key, bi_bundler** bundle) {
    return get_object(key, bi_t13_bundler, bundle);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::get_t14_array(Key key, bi_array** array) {
    return get_object(key, bi_t14_array, array);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::new_t13_bundler(Key key, bi_bundler** bundle) {
    return bi_create_bundler(bundle) && put_object(key, bi_t13_bundler, *bundle);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::new_t14_array(Key key, bi_array** array) {
    return bi_create_array(array) && put_object(key, bi_t14_array, *array);
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::put_bytes(Key key, bi_type type, const void* bytes, uint32_t count) {
    if (!bytes && count != 0) {
        return false;
    }
    std::optional<bi_entry> entry = bi_entry::of_bytes(type, bytes, count);
    return entry && put(key, std::move(*entry));
}

template <typename Interface, typename Key>
bool bi_container_impl<Interface, Key>::remove(Key key, bi_type type) {
    if (!find(key, type)) {
        return false;
    }
    this->entries().erase(index_of(key));
    return true;
}

template class bi_container_impl<bi_bundler, const char*>;
template class bi_container_impl<bi_array, int32_t>;
