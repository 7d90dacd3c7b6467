/* Linked into every program of a ThreadSanitizer build (see CMakeLists.txt).
 *
 * Qt starts a process (QProcess) with a vfork-like clone: CLONE_VM | CLONE_VFORK, the child
 * running on the parent's memory and thread-local storage until it executes the new program.
 * ThreadSanitizer's clone takes every clone for a fork and does the child's after-fork work
 * in the child. On shared memory that work lands on the parent: the thread that started the
 * process is left with its synchronisation ignored (every lock it takes afterwards is unseen,
 * so the memory those locks guard shows as raced) and the whole process marked as a child of
 * a multi-threaded fork (it may start no thread); a newer runtime stops on a failed check
 * instead. Such a clone is passed on here as a plain fork-like clone, which ThreadSanitizer
 * follows as it follows fork: the child gets its own copy of the memory and runs the same
 * code up to its exec. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list more;
    va_start(more, argument);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);

    /* The next clone after the program's own: ThreadSanitizer's. */
    static CloneFunction next;
    CloneFunction found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!found) {
        found = (CloneFunction)dlsym(RTLD_NEXT, "clone");
        __atomic_store_n(&next, found, __ATOMIC_RELEASE);
    }

    const int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike && !(flags & CLONE_THREAD))
        flags &= ~vforkLike;
    return found(function, stack, flags, argument, parentTid, tls, childTid);
}
