/* libzendri-refusals: preloaded (LD_PRELOAD) into every program the TeX Live route runs in its
 * sandbox, it notes the file accesses the sandbox refused, so that the route can list them even
 * when no message and no source line names the file (a path a Lua script built from pieces, an
 * append or a removal that fails without a word).
 *
 * It wraps the calls by which a program opens, creates, removes or renames a file. A call that
 * fails is noted when its path, made absolute (from the working folder, or from the folder a
 * descriptor stands for) and lexically normal, has a component beginning with "." other than "."
 * and "..", or is a symbolic link (which may lead into a hidden place), or when it failed because
 * the file system is read-only (EROFS), whatever the path.
 * The note is one line "operation<TAB>path\n" ("read", "write", "remove", "rename", "mkdir",
 * "truncate"), appended with a single write(2) to the file that ZENDRI_REFUSAL_LOG names, which
 * stops growing past kLogLimit bytes.
 *
 * A program sees no difference: every call returns what the real call returned, with its errno.
 * The path is handled in buffers on the stack (no allocation), a thread's notes never re-enter
 * the wrappers, and the log is opened for each note (a program that closes or reuses descriptors
 * never meets one of ours).
 */
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#define ZR_EXPORT __attribute__((visibility("default")))

enum { kLogLimit = 1 << 20, kPathRoom = 2 * PATH_MAX + 2 };

static char refusalLogPath[PATH_MAX];
static __thread int refusalBusy __attribute__((tls_model("initial-exec")));

__attribute__((constructor)) static void refusalStart(void) {
  char const* const named = getenv("ZENDRI_REFUSAL_LOG");
  if (named != NULL && named[0] == '/' && strlen(named) < sizeof refusalLogPath) {
    memcpy(refusalLogPath, named, strlen(named) + 1);
  }
}

/* The real function of that name, found once. */
static void* refusalReal(void** slot, char const* name) {
  void* found = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (found == NULL) {
    found = dlsym(RTLD_NEXT, name);
    __atomic_store_n(slot, found, __ATOMIC_RELEASE);
  }
  return found;
}

#define REAL(type, name)                                                                                              \
  static void* name##Slot;                                                                                            \
  __typeof__(type) real = (__typeof__(type))refusalReal(&name##Slot, #name)

/* Lexically normal in place: no "." or empty component, ".." taken back (never above "/"). */
static void refusalNormalise(char* path) {
  char* out = path + 1;
  char const* in = path + 1;
  while (*in != '\0') {
    char const* end = in;
    while (*end != '\0' && *end != '/') {
      ++end;
    }
    size_t const length = (size_t)(end - in);
    int const last = *end == '\0';
    if (length == 0 || (length == 1 && in[0] == '.')) {
      /* nothing */
    } else if (length == 2 && in[0] == '.' && in[1] == '.') {
      if (out > path + 1) {
        --out; /* the slash after the last component */
        while (out > path + 1 && out[-1] != '/') {
          --out;
        }
      }
    } else {
      memmove(out, in, length);
      out += length;
      *out++ = '/';
    }
    if (last) {
      break;
    }
    in = end + 1;
  }
  if (out > path + 1) {
    --out;
  }
  *out = '\0';
}

/* The path made absolute into `out`; 0 when it cannot be. */
static int refusalAbsolute(int folder, char const* path, char* out) {
  size_t const length = strlen(path);
  if (length == 0 || length >= PATH_MAX) {
    return 0;
  }
  size_t base = 0;
  if (path[0] != '/') {
    if (folder == AT_FDCWD) {
      if (getcwd(out, PATH_MAX) == NULL) {
        return 0;
      }
      base = strlen(out);
    } else {
      char link[32] = "/proc/self/fd/";
      char digits[12];
      size_t count = 0;
      for (unsigned value = (unsigned)folder; count == 0 || value > 0; value /= 10) {
        digits[count++] = (char)('0' + value % 10);
      }
      size_t at = strlen(link);
      while (count > 0) {
        link[at++] = digits[--count];
      }
      link[at] = '\0';
      ssize_t const read = readlink(link, out, PATH_MAX);
      if (read <= 0 || read >= PATH_MAX || out[0] != '/') {
        return 0;
      }
      base = (size_t)read;
    }
    out[base++] = '/';
  }
  memcpy(out + base, path, length + 1);
  refusalNormalise(out);
  return 1;
}

static int refusalHidden(char const* path) {
  for (char const* at = path; (at = strstr(at, "/.")) != NULL; ++at) {
    char const next = at[2];
    if (next != '\0' && next != '/' && !(next == '.' && (at[3] == '\0' || at[3] == '/'))) {
      return 1;
    }
  }
  return 0;
}

/* Notes the failed call, when it is one to note; errno stays as the call left it. */
static void refusalNote(char const* operation, int folder, char const* path) {
  int const reason = errno;
  if (refusalBusy || refusalLogPath[0] == '\0' || path == NULL) {
    return;
  }
  refusalBusy = 1;
  char line[kPathRoom + 16];
  size_t const prefix = strlen(operation);
  memcpy(line, operation, prefix);
  line[prefix] = '\t';
  char* const absolute = line + prefix + 1;
  struct stat link;
  if (refusalAbsolute(folder, path, absolute) &&
      (reason == EROFS || refusalHidden(absolute) || (lstat(absolute, &link) == 0 && S_ISLNK(link.st_mode)))) {
    size_t length = strlen(line);
    line[length++] = '\n';
    int const log = (int)syscall(SYS_openat, AT_FDCWD, refusalLogPath,
                                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (log >= 0) {
      struct stat status;
      if (fstat(log, &status) == 0 && S_ISREG(status.st_mode) && status.st_size + (off_t)length <= kLogLimit) {
        (void)!write(log, line, length);
      }
      close(log);
    }
  }
  refusalBusy = 0;
  errno = reason;
}

static char const* refusalOpenOperation(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0 ? "write" : "read";
}

static char const* refusalModeOperation(char const* mode) {
  return mode != NULL && mode[0] == 'r' && strchr(mode, '+') == NULL ? "read" : "write";
}

static int refusalTakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

#define MODE_ARGUMENT(flags)                                                                                          \
  mode_t mode = 0;                                                                                                    \
  if (refusalTakesMode(flags)) {                                                                                      \
    va_list arguments;                                                                                                \
    va_start(arguments, flags);                                                                                       \
    mode = (mode_t)va_arg(arguments, int);                                                                            \
    va_end(arguments);                                                                                                \
  }

#define OPEN_WRAPPER(name)                                                                                            \
  ZR_EXPORT int name(char const* path, int flags, ...) {                                                              \
    MODE_ARGUMENT(flags)                                                                                              \
    REAL(int (*)(char const*, int, ...), name);                                                                       \
    int const result = real != NULL ? real(path, flags, mode)                                                         \
                                    : (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);                          \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), AT_FDCWD, path);                                                       \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

#define OPENAT_WRAPPER(name)                                                                                          \
  ZR_EXPORT int name(int folder, char const* path, int flags, ...) {                                                  \
    MODE_ARGUMENT(flags)                                                                                              \
    REAL(int (*)(int, char const*, int, ...), name);                                                                  \
    int const result = real != NULL ? real(folder, path, flags, mode)                                                 \
                                    : (int)syscall(SYS_openat, folder, path, flags, mode);                            \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), folder, path);                                                         \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

/* The checked forms that _FORTIFY_SOURCE builds call (no mode: they refuse O_CREAT without one). */
#define OPEN2_WRAPPER(name)                                                                                           \
  ZR_EXPORT int name(char const* path, int flags) {                                                                   \
    REAL(int (*)(char const*, int), name);                                                                            \
    int const result = real(path, flags);                                                                             \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), AT_FDCWD, path);                                                       \
    }                                                                                                                 \
    return result;                                                                                                    \
  }
#define OPENAT2_WRAPPER(name)                                                                                         \
  ZR_EXPORT int name(int folder, char const* path, int flags) {                                                       \
    REAL(int (*)(int, char const*, int), name);                                                                       \
    int const result = real(folder, path, flags);                                                                     \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), folder, path);                                                         \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

OPEN2_WRAPPER(__open_2)
OPEN2_WRAPPER(__open64_2)
OPENAT2_WRAPPER(__openat_2)
OPENAT2_WRAPPER(__openat64_2)

#define CREAT_WRAPPER(name)                                                                                           \
  ZR_EXPORT int name(char const* path, mode_t mode) {                                                                 \
    REAL(int (*)(char const*, mode_t), name);                                                                         \
    int const result = real(path, mode);                                                                              \
    if (result < 0) {                                                                                                 \
      refusalNote("write", AT_FDCWD, path);                                                                           \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

CREAT_WRAPPER(creat)
CREAT_WRAPPER(creat64)

#define FOPEN_WRAPPER(name)                                                                                           \
  ZR_EXPORT FILE* name(char const* path, char const* mode) {                                                          \
    REAL(FILE * (*)(char const*, char const*), name);                                                                 \
    FILE* const result = real(path, mode);                                                                            \
    if (result == NULL) {                                                                                             \
      refusalNote(refusalModeOperation(mode), AT_FDCWD, path);                                                        \
    }                                                                                                                 \
    return result;                                                                                                    \
  }
#define FREOPEN_WRAPPER(name)                                                                                         \
  ZR_EXPORT FILE* name(char const* path, char const* mode, FILE* stream) {                                            \
    REAL(FILE * (*)(char const*, char const*, FILE*), name);                                                          \
    FILE* const result = real(path, mode, stream);                                                                    \
    if (result == NULL) {                                                                                             \
      refusalNote(refusalModeOperation(mode), AT_FDCWD, path);                                                        \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

FOPEN_WRAPPER(fopen)
FOPEN_WRAPPER(fopen64)
FREOPEN_WRAPPER(freopen)
FREOPEN_WRAPPER(freopen64)

#define PATH_WRAPPER(name, operation)                                                                                 \
  ZR_EXPORT int name(char const* path) {                                                                              \
    REAL(int (*)(char const*), name);                                                                                 \
    int const result = real(path);                                                                                    \
    if (result < 0) {                                                                                                 \
      refusalNote(operation, AT_FDCWD, path);                                                                         \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

PATH_WRAPPER(unlink, "remove")
PATH_WRAPPER(remove, "remove")
PATH_WRAPPER(rmdir, "remove")

ZR_EXPORT int unlinkat(int folder, char const* path, int flags) {
  REAL(int (*)(int, char const*, int), unlinkat);
  int const result = real(folder, path, flags);
  if (result < 0) {
    refusalNote("remove", folder, path);
  }
  return result;
}

ZR_EXPORT int mkdir(char const* path, mode_t mode) {
  REAL(int (*)(char const*, mode_t), mkdir);
  int const result = real(path, mode);
  if (result < 0 && errno != EEXIST) {
    refusalNote("mkdir", AT_FDCWD, path);
  }
  return result;
}

ZR_EXPORT int mkdirat(int folder, char const* path, mode_t mode) {
  REAL(int (*)(int, char const*, mode_t), mkdirat);
  int const result = real(folder, path, mode);
  if (result < 0 && errno != EEXIST) {
    refusalNote("mkdir", folder, path);
  }
  return result;
}

#define TRUNCATE_WRAPPER(name, offset)                                                                                \
  ZR_EXPORT int name(char const* path, offset length) {                                                               \
    REAL(int (*)(char const*, offset), name);                                                                         \
    int const result = real(path, length);                                                                            \
    if (result < 0) {                                                                                                 \
      refusalNote("truncate", AT_FDCWD, path);                                                                        \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

TRUNCATE_WRAPPER(truncate, off_t)
TRUNCATE_WRAPPER(truncate64, off64_t)

static void refusalNoteRename(int fromFolder, char const* from, int toFolder, char const* to) {
  refusalNote("rename", fromFolder, from);
  refusalNote("rename", toFolder, to);
}

ZR_EXPORT int rename(char const* from, char const* to) {
  REAL(int (*)(char const*, char const*), rename);
  int const result = real(from, to);
  if (result < 0) {
    refusalNoteRename(AT_FDCWD, from, AT_FDCWD, to);
  }
  return result;
}

ZR_EXPORT int renameat(int fromFolder, char const* from, int toFolder, char const* to) {
  REAL(int (*)(int, char const*, int, char const*), renameat);
  int const result = real(fromFolder, from, toFolder, to);
  if (result < 0) {
    refusalNoteRename(fromFolder, from, toFolder, to);
  }
  return result;
}

ZR_EXPORT int renameat2(int fromFolder, char const* from, int toFolder, char const* to, unsigned int flags) {
  REAL(int (*)(int, char const*, int, char const*, unsigned int), renameat2);
  int const result = real(fromFolder, from, toFolder, to, flags);
  if (result < 0) {
    refusalNoteRename(fromFolder, from, toFolder, to);
  }
  return result;
}
