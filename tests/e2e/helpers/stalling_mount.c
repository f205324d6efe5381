// A folder that behaves like a network mount whose server stopped answering, for the app started
// with this library in LD_PRELOAD (after the sanitizer runtime, where the app links one).
//
//   ORRIS_STALL_PREFIX=FOLDER       the calls below see paths at or below FOLDER (compared as
//                                   written, made absolute against the working folder or the
//                                   folder a descriptor names; symlinks are not followed)
//   ORRIS_STALL_FLAG=FILE           while FILE exists, each such call waits, as on a hung mount,
//                                   and goes on once FILE is removed (checked every 20 ms)
//   ORRIS_STALL_HELD_LOG=FILE       optional: "waits THREAD CALL PATH" as a call starts waiting and
//                                   "goes on THREAD CALL PATH" as it goes on; THREAD is "main" (the
//                                   interface thread) or "other"
//   ORRIS_STALL_MAIN_THREAD_LOG=FILE  optional: "CALL PATH" for each such call made on the main
//                                   thread, stalled or not
//
// The calls are the C library's entries that take a path and touch the file system, as Qt and the
// C library reach them: the stat family (statx, stat64, fstatat64...), access, readlink, realpath,
// open, fopen, opendir, statfs, statvfs and inotify_add_watch. Calls on descriptors (fstat, read)
// go on: a descriptor under FOLDER was opened through a call that waited already. The library's
// own checks use system calls directly, so they never come back through these entries.
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static const char* prefix;
static size_t prefix_length;
static const char* flag;
static const char* held_log;
static const char* main_thread_log;
static pthread_once_t configured = PTHREAD_ONCE_INIT;

static void configure(void) {
    prefix = getenv("ORRIS_STALL_PREFIX");
    if (prefix != NULL && prefix[0] == '/') {
        prefix_length = strlen(prefix);
        while (prefix_length > 1 && prefix[prefix_length - 1] == '/') {
            --prefix_length;
        }
    } else {
        prefix = NULL;
    }
    flag = getenv("ORRIS_STALL_FLAG");
    held_log = getenv("ORRIS_STALL_HELD_LOG");
    main_thread_log = getenv("ORRIS_STALL_MAIN_THREAD_LOG");
}

static void* next_symbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == NULL) {
        static const char message[] = "stalling_mount: a call has no next definition\n";
        syscall(SYS_write, 2, message, sizeof message - 1);
        abort();
    }
    return symbol;
}

// The definition after this library's, found once.
#define NEXT(name)                                                                                                     \
    static __typeof__(&name) next_##name;                                                                              \
    __typeof__(&name) real_##name = __atomic_load_n(&next_##name, __ATOMIC_ACQUIRE);                                   \
    if (real_##name == NULL) {                                                                                         \
        real_##name = (__typeof__(&name))next_symbol(#name);                                                           \
        __atomic_store_n(&next_##name, real_##name, __ATOMIC_RELEASE);                                                 \
    }

static void append_line(const char* file, const char* first, const char* second, const char* third,
                        const char* fourth) {
    char line[PATH_MAX + 128];
    int length = snprintf(line, sizeof line, "%s%s%s%s%s%s%s\n", first, second[0] ? " " : "", second,
                          third[0] ? " " : "", third, fourth[0] ? " " : "", fourth);
    if (length <= 0) {
        return;
    }
    if ((size_t)length >= sizeof line) {
        length = sizeof line - 1;
        line[length - 1] = '\n';
    }
    int fd = (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        syscall(SYS_write, fd, line, (size_t)length);
        syscall(SYS_close, fd);
    }
}

static int flag_exists(void) {
    return syscall(SYS_faccessat, AT_FDCWD, flag, F_OK) == 0;
}

// Writes the absolute form of PATH (relative to DIRFD) into WHOLE; 0 when it cannot be known.
static int absolute_path(int dirfd, const char* path, char* whole, size_t size) {
    if (path[0] == '/') {
        return snprintf(whole, size, "%s", path) < (int)size;
    }
    char base[PATH_MAX];
    long length;
    if (dirfd == AT_FDCWD) {
        length = syscall(SYS_getcwd, base, sizeof base);
        if (length <= 0) {
            return 0;
        }
        length = (long)strlen(base);
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        length = syscall(SYS_readlinkat, AT_FDCWD, link, base, sizeof base - 1);
        if (length <= 0) {
            return 0;
        }
        base[length] = '\0';
    }
    if (path[0] == '\0') {
        return snprintf(whole, size, "%s", base) < (int)size;
    }
    return snprintf(whole, size, "%s/%s", base, path) < (int)size;
}

// A call on PATH (relative to DIRFD): recorded, and held while the flag exists, when the path lies
// at or below the prefix.
static void through_mount(const char* call, int dirfd, const char* path) {
    pthread_once(&configured, configure);
    if (prefix == NULL || path == NULL) {
        return;
    }
    const int saved_errno = errno;
    char whole[PATH_MAX + 1];
    if (!absolute_path(dirfd, path, whole, sizeof whole) || strncmp(whole, prefix, prefix_length) != 0 ||
        (whole[prefix_length] != '\0' && whole[prefix_length] != '/' && prefix_length > 1)) {
        errno = saved_errno;
        return;
    }
    const int on_main_thread = syscall(SYS_gettid) == getpid();
    if (on_main_thread && main_thread_log != NULL) {
        append_line(main_thread_log, call, whole, "", "");
    }
    if (flag != NULL && flag_exists()) {
        const char* thread = on_main_thread ? "main" : "other";
        if (held_log != NULL) {
            append_line(held_log, "waits", thread, call, whole);
        }
        const struct timespec pause = {0, 20 * 1000 * 1000};
        while (flag_exists()) {
            nanosleep(&pause, NULL);
        }
        if (held_log != NULL) {
            append_line(held_log, "goes on", thread, call, whole);
        }
    }
    errno = saved_errno;
}

// The mode argument of the open calls, present when the flags create a file.
#define OPEN_MODE(flags, mode)                                                                                         \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                                           \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = va_arg(arguments, mode_t);                                                                              \
        va_end(arguments);                                                                                             \
    }

int stat(const char* path, struct stat* buffer) {
    NEXT(stat);
    through_mount("stat", AT_FDCWD, path);
    return real_stat(path, buffer);
}

int stat64(const char* path, struct stat64* buffer) {
    NEXT(stat64);
    through_mount("stat64", AT_FDCWD, path);
    return real_stat64(path, buffer);
}

int lstat(const char* path, struct stat* buffer) {
    NEXT(lstat);
    through_mount("lstat", AT_FDCWD, path);
    return real_lstat(path, buffer);
}

int lstat64(const char* path, struct stat64* buffer) {
    NEXT(lstat64);
    through_mount("lstat64", AT_FDCWD, path);
    return real_lstat64(path, buffer);
}

int fstatat(int dirfd, const char* path, struct stat* buffer, int flags) {
    NEXT(fstatat);
    through_mount("fstatat", dirfd, path);
    return real_fstatat(dirfd, path, buffer, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* buffer, int flags) {
    NEXT(fstatat64);
    through_mount("fstatat64", dirfd, path);
    return real_fstatat64(dirfd, path, buffer, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buffer) {
    NEXT(statx);
    through_mount("statx", dirfd, path);
    return real_statx(dirfd, path, flags, mask, buffer);
}

int access(const char* path, int mode) {
    NEXT(access);
    through_mount("access", AT_FDCWD, path);
    return real_access(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) {
    NEXT(faccessat);
    through_mount("faccessat", dirfd, path);
    return real_faccessat(dirfd, path, mode, flags);
}

int euidaccess(const char* path, int mode) {
    NEXT(euidaccess);
    through_mount("euidaccess", AT_FDCWD, path);
    return real_euidaccess(path, mode);
}

int eaccess(const char* path, int mode) {
    NEXT(eaccess);
    through_mount("eaccess", AT_FDCWD, path);
    return real_eaccess(path, mode);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    NEXT(readlink);
    through_mount("readlink", AT_FDCWD, path);
    return real_readlink(path, buffer, size);
}

ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) {
    NEXT(readlinkat);
    through_mount("readlinkat", dirfd, path);
    return real_readlinkat(dirfd, path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
    NEXT(realpath);
    through_mount("realpath", AT_FDCWD, path);
    return real_realpath(path, resolved);
}

char* canonicalize_file_name(const char* path) {
    NEXT(canonicalize_file_name);
    through_mount("canonicalize_file_name", AT_FDCWD, path);
    return real_canonicalize_file_name(path);
}

int open(const char* path, int flags, ...) {
    NEXT(open);
    OPEN_MODE(flags, mode);
    through_mount("open", AT_FDCWD, path);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    NEXT(open64);
    OPEN_MODE(flags, mode);
    through_mount("open64", AT_FDCWD, path);
    return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    NEXT(openat);
    OPEN_MODE(flags, mode);
    through_mount("openat", dirfd, path);
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    NEXT(openat64);
    OPEN_MODE(flags, mode);
    through_mount("openat64", dirfd, path);
    return real_openat64(dirfd, path, flags, mode);
}

// The checked forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags);
int __open_2(const char* path, int flags) {
    NEXT(__open_2);
    through_mount("open", AT_FDCWD, path);
    return real___open_2(path, flags);
}

int __open64_2(const char* path, int flags);
int __open64_2(const char* path, int flags) {
    NEXT(__open64_2);
    through_mount("open64", AT_FDCWD, path);
    return real___open64_2(path, flags);
}

int __openat_2(int dirfd, const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags) {
    NEXT(__openat_2);
    through_mount("openat", dirfd, path);
    return real___openat_2(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags) {
    NEXT(__openat64_2);
    through_mount("openat64", dirfd, path);
    return real___openat64_2(dirfd, path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    NEXT(fopen);
    through_mount("fopen", AT_FDCWD, path);
    return real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    NEXT(fopen64);
    through_mount("fopen64", AT_FDCWD, path);
    return real_fopen64(path, mode);
}

DIR* opendir(const char* path) {
    NEXT(opendir);
    through_mount("opendir", AT_FDCWD, path);
    return real_opendir(path);
}

int statfs(const char* path, struct statfs* buffer) {
    NEXT(statfs);
    through_mount("statfs", AT_FDCWD, path);
    return real_statfs(path, buffer);
}

int statfs64(const char* path, struct statfs64* buffer) {
    NEXT(statfs64);
    through_mount("statfs64", AT_FDCWD, path);
    return real_statfs64(path, buffer);
}

int statvfs(const char* path, struct statvfs* buffer) {
    NEXT(statvfs);
    through_mount("statvfs", AT_FDCWD, path);
    return real_statvfs(path, buffer);
}

int statvfs64(const char* path, struct statvfs64* buffer) {
    NEXT(statvfs64);
    through_mount("statvfs64", AT_FDCWD, path);
    return real_statvfs64(path, buffer);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
    NEXT(inotify_add_watch);
    through_mount("inotify_add_watch", AT_FDCWD, path);
    return real_inotify_add_watch(fd, path, mask);
}
