#include "xplatform/common/lock.h"

#include <cerrno>

#include "xplatform/common/log.h"

namespace {

constexpr char kTag[] = "lock";

}  // namespace

void ruvolock_init(CRITICAL_SECTION* section) {
    InitializeCriticalSection(section);
}

int ruvolock_destroy(CRITICAL_SECTION* section) {
    if (!section) {
        return ruvolog_fail(EBADF, kTag, "destroy illegal argument!");
    }
    DeleteCriticalSection(section);
    return 0;
}

int ruvolock_lock(CRITICAL_SECTION* section) {
    if (!section) {
        return ruvolog_fail(EBADF, kTag, "lock illegal argument!");
    }
    EnterCriticalSection(section);
    return 0;
}

int ruvolock_unlock(CRITICAL_SECTION* section) {
    if (!section) {
        return ruvolog_fail(EBADF, kTag, "unlock illegal argument!");
    }
    LeaveCriticalSection(section);
    return 0;
}

int ruvolock_trylock(CRITICAL_SECTION* section) {
    if (!section) {
        return ruvolog_fail(EBADF, kTag, "trylock illegal argument!");
    }
    return TryEnterCriticalSection(section) ? 0 : 1;
}

int ruvolock_free(CRITICAL_SECTION* section) {
    const int result = ruvolock_destroy(section);
    delete section;
    return result;
}
