#include "xplatform/common/event.h"

#include <cerrno>

#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "event";

}  // namespace

int ruvoevent_destroy(HANDLE event) {
    return CloseHandle(event) ? 0 : ruvolog_fail(EBADF, kTag, "destroy illegal argument!");
}

int ruvoevent_signal(HANDLE event) {
    return SetEvent(event) ? 0 : ruvolog_fail(EBADF, kTag, "signal illegal argument!");
}

int ruvoevent_reset(HANDLE event) {
    return ResetEvent(event) ? 0 : ruvolog_fail(EBADF, kTag, "reset illegal argument!");
}

bool ruvoevent_trywait(HANDLE event) {
    return WaitForSingleObjectEx(event, 0, FALSE) == WAIT_OBJECT_0;
}

int ruvoevent_wait(HANDLE event) {
    return WaitForSingleObjectEx(event, INFINITE, FALSE) != WAIT_FAILED ? 0 : errno = EBADF;
}
