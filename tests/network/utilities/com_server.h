#pragma once

#include <objbase.h>

// The one class of com_server.dll. Its objects implement IPersist.
inline constexpr CLSID kTestClass = {0x5d1c7e02, 0x3b64, 0x4a9f, {0x8e, 0x21, 0x6c, 0x0b, 0x94, 0xd7, 0x13, 0xa8}};
