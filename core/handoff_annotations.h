// SPDX-License-Identifier: MIT
#pragma once
// Hand-offs between threads that the thread sanitizer cannot see for itself. Work posted through
// Qt's event queue is ordered by locks inside Qt, which is not built with the sanitizer, so what
// the posting thread wrote before posting and the receiving thread reads afterwards looks like a
// race to it. QS_HANDOFF_SENT(p) just before the posting point and QS_HANDOFF_RECEIVED(p) where
// the posted work runs tell it the order, keyed by an address both sides know. In any other build
// both expand to nothing.

#if defined(__SANITIZE_THREAD__)
#define QS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QS_THREAD_SANITIZER 1
#endif
#endif

#if defined(QS_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#define QS_HANDOFF_SENT(address) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(address)))
#define QS_HANDOFF_RECEIVED(address)                                                                         \
    __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(address)))
#else
#define QS_HANDOFF_SENT(address) static_cast<void>(0)
#define QS_HANDOFF_RECEIVED(address) static_cast<void>(0)
#endif
