#pragma once

#include <objbase.h>

// Creates a COM object straight from a DLL, whose class need not be registered. A DLL of that name that is loaded
// already is used; otherwise it is loaded from the executable's folder, and stays loaded.
//
// Returns E_INVALIDARG for a null `object`, E_FAIL when no class factory can be had, and else what the factory does.
HRESULT CreateComInstanceFromDll(const wchar_t* dllName, REFCLSID classId, REFIID interfaceId, void** object);
