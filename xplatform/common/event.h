#pragma once

// Operations on event handles. Those that return int give 0, or EBADF (also in errno) for a handle that is no good.

#include <windows.h>

int ruvoevent_destroy(HANDLE event);
int ruvoevent_signal(HANDLE event);
int ruvoevent_reset(HANDLE event);

// Both take any waitable object. The wait has no time limit and is not alertable.
bool ruvoevent_trywait(HANDLE event);
int ruvoevent_wait(HANDLE event);
