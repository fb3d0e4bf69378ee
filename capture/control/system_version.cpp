#include "capture/control/system_version.h"

#include <atomic>
#include <string>
#include <vector>

#include "capture/control/capture_log.h"
#include "capture/win32/module.h"

namespace Utility {
namespace {

constexpr char kTag[] = "Utility";

struct KnownVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t code;
    const char* name;
};

constexpr KnownVersion kKnownVersions[] = {
    {5, 1, WINXP, "WINXP"}, {6, 1, WIN7, "WIN7"}, {6, 2, WIN8, "WIN8"}, {6, 3, WIN81, "WIN81"}, {10, 0, WIN10, "WIN10"},
};

}  // namespace

uint32_t SystemVersionCode(const char* source, uint32_t major, uint32_t minor, uint32_t build) {
    for (const KnownVersion& known : kKnownVersions) {
        if (known.major == major && known.minor == minor) {
            LOG_NOTICE(kTag, "%s, OsVersion = %s%u", source, known.name, build);
            return known.code == WIN10 ? WIN10 + build : known.code;
        }
    }
    return 0;
}

uint32_t GetSystemVersion() {
    static std::atomic<uint32_t> cached = 0;
    if (cached == 0) {
        const uint32_t version = GetSystemVersionByKernel32();
        cached = version != 0 ? version : GetSystemVersionByRtlGetVersion();
    }
    return cached;
}

uint32_t GetSystemVersionByKernel32() {
    constexpr DWORD kFolderCapacity = 1024;
    wchar_t folder[kFolderCapacity] = {};
    GetEnvironmentVariableW(L"WINDIR", folder, kFolderCapacity);
    const std::wstring path = std::wstring(folder) + L"\\System32\\kernel32.dll";

    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0) {
        LOG_ERROR(kTag, "GetFileVersionInfoSize kernel32.dll error:%d", LastError());
        return 0;
    }
    std::vector<uint8_t> resource(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data())) {
        LOG_ERROR(kTag, "GetFileVersionInfo kernel32.dll error:%d", LastError());
        return 0;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        LOG_ERROR(kTag, "VerQueryValue kernel32.dll error:%d", LastError());
        return 0;
    }
    const auto& info = *static_cast<const VS_FIXEDFILEINFO*>(value);
    return SystemVersionCode(__func__, HIWORD(info.dwProductVersionMS), LOWORD(info.dwProductVersionMS),
                             HIWORD(info.dwProductVersionLS));
}

uint32_t GetSystemVersionByRtlGetVersion() {
    const win32::Module ntdll(L"ntdll");
    LONG(WINAPI * getVersion)(OSVERSIONINFOEXW*) = nullptr;
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!ntdll.Find("RtlGetVersion", getVersion) || getVersion(&info) != 0) {
        return 0;
    }
    return SystemVersionCode(__func__, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

}  // namespace Utility
