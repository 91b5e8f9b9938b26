#pragma once
// GLib's queues and main-context locks use futexes that ThreadSanitizer does
// not see. These marks tell it that GLib orders a job's hand-over from one
// thread to the next; in every other build they are nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define SHELL_HANDOFF_SEND(p) __tsan_release(static_cast<void*>(p))
#define SHELL_HANDOFF_RECEIVE(p) __tsan_acquire(static_cast<void*>(p))
#else
#define SHELL_HANDOFF_SEND(p) ((void)0)
#define SHELL_HANDOFF_RECEIVE(p) ((void)0)
#endif
