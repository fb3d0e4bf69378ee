#include "xplatform/common/file.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "xplatform/common/log.h"
#include "xplatform/common/runtime_heap.h"
#include "xplatform/common/strutf8.h"

using ruvo::strutf16;
using ruvo::strutf8;
using ruvo::io::CFile;
using ruvo::io::file_ptr;

namespace {

constexpr char kTag[] = "ruvofile";
constexpr char kSeparators[] = "/\\";
constexpr int64_t kCopyChunkBytes = 512000;
constexpr uint64_t kMaxBytesPerCall = 0x7FFFFFFF;
constexpr DWORD kMaxModulePathUnits = 1024;
constexpr size_t kMaxUtf8BytesPerUnit = 3;

void report_unconverted(const char* what, const char* text) {
    RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "failed to convert encoding of %s '%s' from utf8 to utf16!", what, text);
    errno = ENOMEM;
}

bool widen(const char* text, strutf16& wide, const char* what = "filename") {
    wide = text;
    if (wide.empty()) {
        report_unconverted(what, text);
    }
    return !wide.empty();
}

// The UTF-8 form of a UTF-16 name, in which a null name stays null.
class narrow_name {
public:
    explicit narrow_name(const wchar_t* name) : m_text(name), m_null(!name) {}
    const char* get() const { return m_null ? nullptr : m_text.c_str(); }

private:
    strutf8 m_text;
    bool m_null;
};

strutf16 with_forward_slashes(strutf16 path) {
    std::replace(path.data(), path.data_at(path.length()), L'\\', L'/');
    return path;
}

// Empty when the name has no separator but at its start or its end.
strutf8 parent_of(std::string_view name) {
    const size_t last = name.find_last_not_of(kSeparators);
    const size_t separator = last == name.npos ? name.npos : name.find_last_of(kSeparators, last);
    if (separator == name.npos || separator == 0) {
        return {};
    }
    return {name.data(), static_cast<uint32_t>(separator)};
}

// `what` is the start of the message for a file that does not open.
bool open_named(file_ptr& file, strutf16& path, const char* name, const char* mode, const char* what) {
    if (!name || !mode) {
        ruvolog_fail(EINVAL, kTag, "illegal agurment!");
        return false;
    }
    if (file) {
        RUVOLOG_BASE(RUVOLOG_WARNING, kTag, "CFile object is under used!");
        return false;
    }
    file.reset(ruvofile_fopen(name, mode));
    if (!file) {
        RUVOLOG_BASE(RUVOLOG_DEBUG, kTag, "%s[%s]!", what, name);
        return false;
    }
    path = with_forward_slashes(strutf16(name));
    return true;
}

HANDLE system_handle(FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

bool identify(const char* name, BY_HANDLE_FILE_INFORMATION& identity) {
    const file_ptr file(_wfopen(strutf16(name).c_str(), L"rb"));
    return file && GetFileInformationByHandle(system_handle(file.get()), &identity);
}

// Some network file systems give every file the same index, so the time of the last write has to agree as well.
bool same_file(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return identify(first, a) && identify(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// Repeats `step(offset, count)`, a read or a write, until everything has moved or it moves nothing.
template <typename Step>
int64_t transfer(uint64_t count, Step step) {
    uint64_t total = 0;
    while (total < count) {
        const size_t moved = step(total, std::min(count - total, kMaxBytesPerCall));
        if (moved == 0) {
            break;
        }
        total += moved;
    }
    return static_cast<int64_t>(total);
}

// A plain array, so that the text is still there for code that runs while the process exits.
using module_folder = std::array<char, kMaxModulePathUnits * kMaxUtf8BytesPerUnit>;

module_folder find_module_folder() {
    module_folder folder{};
    wchar_t wide[kMaxModulePathUnits];
    const DWORD length = GetModuleFileNameW(nullptr, wide, kMaxModulePathUnits);
    // A full buffer holds a cut path, whose folder would be some ancestor of the right one.
    if (length > 0 && length < kMaxModulePathUnits) {
        const strutf8 path(with_forward_slashes(strutf16(wide, length)));
        std::copy_n(path.data(), path.rfind("/") + 1, folder.data());
    }
    return folder;
}

}  // namespace

FILE* ruvofile_fopen(const char* name, const char* mode) {
    if (!name || !mode) {
        ruvolog_fail(EINVAL, kTag, "fopen illegal argument!");
        return nullptr;
    }
    strutf16 wide_name;
    strutf16 wide_mode;
    if (!widen(name, wide_name) || !widen(mode, wide_mode, "open-mode")) {
        return nullptr;
    }
    return _wfopen(wide_name.data(), wide_mode.data());
}

int ruvofile_rename(const char* old_name, const char* new_name) {
    if (!old_name || !new_name) {
        return ruvolog_fail(EINVAL, kTag, "rename illegal argument!");
    }
    strutf16 from;
    strutf16 to;
    return widen(old_name, from) && widen(new_name, to) ? _wrename(from.data(), to.data()) : ENOMEM;
}

int ruvofile_rename(const wchar_t* old_name, const wchar_t* new_name) {
    return ruvofile_rename(narrow_name(old_name).get(), narrow_name(new_name).get());
}

int ruvofile_remove(const char* name) {
    if (!name) {
        return ruvolog_fail(EINVAL, kTag, "remove illegal argument!");
    }
    strutf16 wide;
    return widen(name, wide) ? _wremove(wide.data()) : ENOMEM;
}

int ruvofile_remove(const wchar_t* name) {
    return ruvofile_remove(narrow_name(name).get());
}

int64_t ruvofile_size(const char* name) {
    const file_ptr file(ruvofile_fopen(name, "rb"));
    return file && _fseeki64(file.get(), 0, SEEK_END) == 0 ? std::max<int64_t>(_ftelli64(file.get()), 0) : 0;
}

bool ruvofile_exist(const char* name) {
    if (!name) {
        errno = EINVAL;
        return false;
    }
    strutf16 wide;
    return widen(name, wide) && (_waccess(wide.data(), 0) == 0 || errno != ENOENT);
}

bool ruvofile_exist(const wchar_t* name) {
    return ruvofile_exist(narrow_name(name).get());
}

bool ruvofile_create_path(const char* name) {
    if (!name) {
        ruvolog_fail(EINVAL, kTag, "illegal agurment!");
        return false;
    }
    strutf16 wide;
    if (!widen(name, wide)) {
        return false;
    }
    const strutf8 parent = parent_of(name);
    if (!parent.empty() && !ruvofile_path_exist(parent.data()) && !ruvofile_create_path(parent.data())) {
        RUVOLOG_BASE(RUVOLOG_WARNING, kTag, "failed to create path [%s]!", parent.data());
        return false;
    }
    if (ruvofile_path_exist(name)) {
        RUVOLOG_BASE(RUVOLOG_WARNING, kTag, "path [%s] is aready existed!", name);
        return false;
    }
    return _wmkdir(wide.data()) == 0;
}

bool ruvofile_create_path(const wchar_t* name) {
    return ruvofile_create_path(narrow_name(name).get());
}

bool ruvofile_copy(const char* source, const char* target) {
    CFile from;
    CFile to;
    // Opening the target empties it, which must not happen to the source.
    if (!from.Open(source, "rb") || same_file(source, target) || !to.Open(target, "wb")) {
        return false;
    }
    const auto chunk = ruvo::allocate_units<char>(kCopyChunkBytes);
    int64_t remaining = from.GetSize();
    while (remaining > 0) {
        const int64_t count = from.Read(chunk.get(), std::min(remaining, kCopyChunkBytes));
        if (count <= 0 || to.Write(chunk.get(), count) != count) {
            return false;
        }
        remaining -= count;
    }
    return remaining == 0 && to.Flush() && to.Close();
}

uint64_t ruvofile_disk_space(const char* path, uint64_t* total_bytes) {
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD total_clusters = 0;
    uint64_t cluster_bytes = 0;
    if (!path) {
        ruvolog_fail(EINVAL, kTag, "fsinfo illegal argument!");
    } else if (GetDiskFreeSpaceW(strutf16(path).c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                                 &total_clusters)) {
        cluster_bytes = uint64_t{sectors_per_cluster} * bytes_per_sector;
    }
    if (total_bytes) {
        *total_bytes = total_clusters * cluster_bytes;
    }
    return free_clusters * cluster_bytes;
}

const char* ruvofile_module_path() {
    static const module_folder folder = find_module_folder();
    if (folder.front() == '\0') {
        report_unconverted("filename", "(utf16)");
        return nullptr;
    }
    return folder.data();
}

bool ruvofile_folder::open(const char* name, const char* mode) {
    return open_named(file, path, name, mode, "failed to open folder ");
}

namespace ruvo::io {

bool CFile::Open(const char* name, const char* mode) {
    return open_named(m_file, m_path, name, mode, "failed to open file");
}

bool CFile::Open(const wchar_t* name, const char* mode) {
    return Open(narrow_name(name).get(), mode);
}

bool CFile::Close() {
    return !m_file || std::fclose(m_file.release()) == 0;
}

void CFile::Attach(FILE* file) {
    if (file != m_file.get()) {
        m_file.reset(file);
    }
}

bool CFile::Seek(int64_t offset, int origin) {
    return RequireOpen() && _fseeki64(m_file.get(), offset, origin) == 0;
}

int64_t CFile::Tell() {
    return RequireOpen() ? _ftelli64(m_file.get()) : -1;
}

int64_t CFile::GetSize() {
    const int64_t position = Tell();
    if (position < 0 || !Seek(0, SEEK_END)) {
        return -1;
    }
    const int64_t size = Tell();
    return Seek(position, SEEK_SET) ? size : -1;
}

bool CFile::SetSize(int64_t size) {
    const int64_t position = Tell();
    if (position < 0 || size < 0) {
        return false;
    }
    if (GetSize() == size) {
        return true;
    }
    const bool resized = Seek(size, SEEK_SET) && SetEndOfFile(system_handle(m_file.get()));
    return Seek(position, SEEK_SET) && resized;
}

int64_t CFile::Read(void* buffer, uint64_t count) {
    const auto read = [&](uint64_t offset, size_t part) {
        return std::fread(static_cast<char*>(buffer) + offset, 1, part, m_file.get());
    };
    return RequireOpen() ? transfer(count, read) : -1;
}

int64_t CFile::Write(const void* buffer, uint64_t count) {
    const auto write = [&](uint64_t offset, size_t part) {
        return std::fwrite(static_cast<const char*>(buffer) + offset, 1, part, m_file.get());
    };
    return RequireOpen() ? transfer(count, write) : -1;
}

bool CFile::Flush() {
    return RequireOpen() && std::fflush(m_file.get()) == 0;
}

bool CFile::RequireOpen() const {
    if (!m_file) {
        RUVOLOG_BASE(RUVOLOG_ERROR, kTag, "illegal operating!");
    }
    return IsOpen();
}

}  // namespace ruvo::io
