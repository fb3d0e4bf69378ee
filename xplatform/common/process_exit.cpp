#include "xplatform/common/process_exit.h"

#include <windows.h>

// Exported by ntdll since Windows XP and documented, but declared by no header.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress();

bool ruvo_process_is_exiting() {
    return RtlDllShutdownInProgress() != FALSE;
}
