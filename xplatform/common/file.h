#pragma once

// Files by UTF-8 name. The UTF-16 overloads convert their names and do the same. A null name sets errno to EINVAL, an
// empty one to ENOMEM, and any other failure leaves the runtime's errno. The functions are for any thread.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "xplatform/common/strutf16.h"

FILE* ruvofile_fopen(const char* name, const char* mode);

// 0 on success.
int ruvofile_rename(const char* old_name, const char* new_name);
int ruvofile_rename(const wchar_t* old_name, const wchar_t* new_name);
int ruvofile_remove(const char* name);
int ruvofile_remove(const wchar_t* name);

template <typename Char>
bool ruvofile_rename_ok(const Char* old_name, const Char* new_name) {
    return ruvofile_rename(old_name, new_name) == 0;
}

template <typename Char>
bool ruvofile_remove_ok(const Char* name) {
    return ruvofile_remove(name) == 0;
}

// 0 for a file that cannot be opened.
int64_t ruvofile_size(const char* name);

// True for a file or a folder, also one that cannot be accessed.
bool ruvofile_exist(const char* name);
bool ruvofile_exist(const wchar_t* name);

template <typename Char>
bool ruvofile_path_exist(const Char* name) {
    return ruvofile_exist(name);
}

// Creates a folder and its missing parents. False when the folder is there already.
bool ruvofile_create_path(const char* name);
bool ruvofile_create_path(const wchar_t* name);

// True once every byte is in the target and the target is closed. A file is not copied onto itself.
bool ruvofile_copy(const char* source, const char* target);

// The free bytes of the volume that holds `path`, or 0. `total_bytes` may be null.
uint64_t ruvofile_disk_space(const char* path, uint64_t* total_bytes);

// The folder of the process's executable, with '/' as the separator and at the end, or null. The text is never freed.
const char* ruvofile_module_path();

namespace ruvo::io {

struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};

using file_ptr = std::unique_ptr<FILE, file_closer>;

// One open file, for one thread at a time. Without a file, the operations on it log an error and give false or -1.
class CFile {
public:
    virtual ~CFile() = default;

    // False when a file is open already.
    bool Open(const char* name, const char* mode);
    bool Open(const wchar_t* name, const char* mode);
    bool IsOpen() const { return m_file != nullptr; }
    // False when buffered data could not be written. The file is closed in any case.
    bool Close();

    // Closes the present file and owns `file` instead.
    void Attach(FILE* file);
    [[nodiscard]] FILE* Detach() { return m_file.release(); }

    bool Seek(int64_t offset, int origin);
    int64_t Tell();

    // Both keep the position.
    int64_t GetSize();
    bool SetSize(int64_t size);

    // The number of bytes moved, which falls short only at the end of the file or on an error.
    int64_t Read(void* buffer, uint64_t count);
    int64_t Write(const void* buffer, uint64_t count);
    bool Flush();

    // The name given to the last successful Open, with '/' as the separator.
    const wchar_t* GetPath() const { return m_path.c_str(); }

private:
    bool RequireOpen() const;

    file_ptr m_file;
    strutf16 m_path;
};

}  // namespace ruvo::io

// An open file and its name, as CFile keeps them, for a caller that works on the file itself.
struct ruvofile_folder {
    bool open(const char* name, const char* mode);
    const wchar_t* get_path() const { return path.c_str(); }

    ruvo::io::file_ptr file;
    ruvo::strutf16 path;
};
