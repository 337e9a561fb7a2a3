/* libzendri-refusals: preloaded (LD_PRELOAD) into every program the TeX Live route runs in its
 * sandbox, it keeps the program from the hidden files of the user's folders that the sandbox's
 * mounts leave in sight, and notes the file accesses the sandbox refused, so that the route can
 * list them even when no message and no source line names the file (a path a Lua script built
 * from pieces, an append or a removal that fails without a word).
 *
 * It wraps the calls by which a program opens, creates, removes, renames or links a file, looks
 * at one (the stat family, access) or lists a folder (opendir).
 *
 * Refusing. ZENDRI_GUARDED_ROOTS names the folders whose hidden entries are kept from the
 * program (the homes and the project), ZENDRI_GUARD_EXCEPTIONS the folders below them that the
 * sandbox gives the run (its output and cache folders, the readable ones), one absolute path a
 * line; both are read once, when the library is loaded. A call is refused when its path, made
 * absolute and lexically normal, or the place it stands for once its links are followed, has
 * below the deepest root holding it a component beginning with "." other than "." and "..", and
 * the call would reach something: an entry that is there, or a new one made in a hidden folder
 * that is there. The program meets it as it meets an entry the sandbox masks: at the entry itself
 * as at the null device mounted over a masked file ("Permission denied", EACCES), below it as in
 * the empty folder mounted over a masked folder (ENOENT). Not refused: a path in an exception
 * deeper than that root or on the way to an exception or a root, a call that fails anyway
 * (nothing there), a new hidden entry (the route removes what a run made), mkdir where an entry
 * is already ("File exists"). A refused call is noted as a failed one is.
 *
 * Noting. A call that fails is noted when its path, made absolute (from the working folder, or
 * from the folder a descriptor stands for) and lexically normal, has a component beginning with
 * "." other than "." and "..", or is a symbolic link (which may lead into a hidden place), or
 * leads to something that is not a file nor a folder (a pipe, a socket, a device, or the null
 * device the sandbox mounts over the project's pipes: "/dev/tty", a "chap.tex" that is a pipe,
 * whose failed open the program may only report as "Permission denied"), or when it failed
 * because the file system is read-only (EROFS), whatever the path.
 * The note is one line "operation<TAB>path\n" ("read", "write", "remove", "rename", "mkdir",
 * "truncate"), appended with a single write(2) to the file that ZENDRI_REFUSAL_LOG names, which
 * stops growing past kLogLimit bytes.
 *
 * Apart from the refusals a program sees no difference: every other call returns what the real
 * call returned, with its errno; a path that lies outside the roots, and leads nowhere into them,
 * is never refused. The paths are handled in
 * buffers on the stack (no allocation), the library's own look-ups and notes go to the kernel
 * directly or are marked busy (they never re-enter the wrappers), and the log is opened for each
 * note (a program that closes or reuses descriptors never meets one of ours).
 *
 * What it cannot reach: a program that makes its system calls itself (none of the distribution's
 * does), one started without the preload (a program may clear LD_PRELOAD for the programs it
 * starts), and a link changed by another process between the look-up and the call.
 */
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dirent.h>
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

enum { kLogLimit = 1 << 20, kPathRoom = 2 * PATH_MAX + 2, kGuardRoom = 1 << 16, kGuardMost = 256 };

static char refusalLogPath[PATH_MAX];
static __thread int refusalBusy __attribute__((tls_model("initial-exec")));

/* The folders of the two variables, as given (absolute, no "/" at their end but "/" itself), in
 * one pool; set by the constructor and only read after it. */
struct GuardFolders {
  char const* paths[kGuardMost];
  size_t lengths[kGuardMost];
  int count;
};
static char guardPool[kGuardRoom];
static size_t guardPoolUsed;
static struct GuardFolders guardRoots;
static struct GuardFolders guardExceptions;

/* Takes the variable's lines that are absolute paths, as many as there is room for: a root left
 * out is not guarded, an exception left out is refused like its root. */
static void guardTake(char const* variable, struct GuardFolders* folders) {
  char const* value = getenv(variable);
  while (value != NULL && *value != '\0') {
    char const* end = strchr(value, '\n');
    size_t length = end != NULL ? (size_t)(end - value) : strlen(value);
    size_t trimmed = length;
    while (trimmed > 1 && value[trimmed - 1] == '/') {
      --trimmed;
    }
    if (value[0] == '/' && trimmed < PATH_MAX && folders->count < kGuardMost &&
        guardPoolUsed + trimmed + 1 <= kGuardRoom) {
      char* const copy = guardPool + guardPoolUsed;
      memcpy(copy, value, trimmed);
      copy[trimmed] = '\0';
      guardPoolUsed += trimmed + 1;
      folders->paths[folders->count] = copy;
      folders->lengths[folders->count] = trimmed == 1 ? 0 : trimmed; /* "/" holds every path */
      ++folders->count;
    }
    value = end != NULL ? end + 1 : NULL;
  }
}

__attribute__((constructor)) static void refusalStart(void) {
  char const* const named = getenv("ZENDRI_REFUSAL_LOG");
  if (named != NULL && named[0] == '/' && strlen(named) < sizeof refusalLogPath) {
    memcpy(refusalLogPath, named, strlen(named) + 1);
  }
  guardTake("ZENDRI_GUARDED_ROOTS", &guardRoots);
  guardTake("ZENDRI_GUARD_EXCEPTIONS", &guardExceptions);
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

/* The name under /proc of the descriptor's link to what it stands for, into `out` (32 bytes). */
static void refusalDescriptorLink(int descriptor, char* out) {
  static char const prefix[] = "/proc/self/fd/";
  memcpy(out, prefix, sizeof prefix);
  char digits[12];
  size_t count = 0;
  for (unsigned value = (unsigned)descriptor; count == 0 || value > 0; value /= 10) {
    digits[count++] = (char)('0' + value % 10);
  }
  size_t at = sizeof prefix - 1;
  while (count > 0) {
    out[at++] = digits[--count];
  }
  out[at] = '\0';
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
      char link[32];
      refusalDescriptorLink(folder, link);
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

/* Whether the path (absolute, normal) is the folder (of that length, 0 for "/") or lies below it. */
static int guardBelowOrAt(char const* path, char const* folder, size_t length) {
  return length == 0 || (strncmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/'));
}

/* Whether there is an entry at the path (a link counts, wherever it leads). */
static int guardThere(char const* path) {
  int const found = (int)syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (found < 0) {
    return 0;
  }
  close(found);
  return 1;
}

/* How a call treats the entry at its path. */
enum {
  kGuardFollows = 1, /* a link at the path's end is followed */
  kGuardMakes = 2,   /* the call may make the entry when it is not there */
  kGuardMakesOnly = 4 /* and does nothing to one that is there (mkdir: "File exists") */
};

/* How the sandbox's masks would answer for the path (absolute and normal; put back as it was),
 * given whether there is an entry at it: EACCES at a hidden entry below the deepest root holding
 * the path, ENOENT below one; 0 when the path lies in no such entry, or when the call would fail
 * anyway (nothing there to read or change) or would only make a new hidden entry. */
static int guardVerdict(char* path, int there, int how) {
  size_t root = 0;
  int held = 0;
  for (int i = 0; i < guardRoots.count; ++i) {
    if (guardBelowOrAt(path, guardRoots.paths[i], guardRoots.lengths[i]) && (!held || guardRoots.lengths[i] > root)) {
      root = guardRoots.lengths[i];
      held = 1;
    }
  }
  if (!held || (there && (how & kGuardMakesOnly) != 0) || (!there && (how & kGuardMakes) == 0)) {
    return 0;
  }
  size_t const pathLength = strcmp(path, "/") == 0 ? 0 : strlen(path);
  for (int i = 0; i < guardExceptions.count; ++i) {
    size_t const length = guardExceptions.lengths[i];
    if ((length > root && guardBelowOrAt(path, guardExceptions.paths[i], length)) ||
        guardBelowOrAt(guardExceptions.paths[i], path, pathLength)) {
      return 0; /* in a folder given to the run, or on the way to one */
    }
  }
  for (int i = 0; i < guardRoots.count; ++i) {
    if (guardBelowOrAt(guardRoots.paths[i], path, pathLength)) {
      return 0; /* on the way to a root (a project in a hidden folder) */
    }
  }
  for (char* at = path + root; *at == '/';) {
    char* const name = at + 1;
    char* end = name;
    while (*end != '\0' && *end != '/') {
      ++end;
    }
    size_t const length = (size_t)(end - name);
    if (length > 1 && name[0] == '.' && !(length == 2 && name[1] == '.')) {
      char const after = *end;
      if (!there) {
        /* What is made in a hidden folder that is there is refused too. */
        *end = '\0';
        int const folderThere = after != '\0' && guardThere(path);
        *end = after;
        if (!folderThere) {
          return 0;
        }
      }
      return after == '\0' ? EACCES : ENOENT;
    }
    at = end;
  }
  return 0;
}

/* The errno that refuses a call on the path (from the folder, made as `how` says); 0 when the
 * call may go ahead. errno stays as it was. */
static int guardRefusal(int folder, char const* path, int how) {
  if (guardRoots.count == 0 || refusalBusy || path == NULL || path[0] == '\0') {
    return 0;
  }
  int const saved = errno;
  int const found =
      (int)syscall(SYS_openat, folder, path, O_PATH | O_CLOEXEC | ((how & kGuardFollows) != 0 ? 0 : O_NOFOLLOW));
  int refused = 0;
  char absolute[kPathRoom];
  if (refusalAbsolute(folder, path, absolute)) {
    refused = guardVerdict(absolute, found >= 0, how);
  }
  if (found >= 0) {
    if (refused == 0) {
      char link[32];
      refusalDescriptorLink(found, link);
      char real[PATH_MAX];
      ssize_t const length = readlink(link, real, sizeof real - 1);
      if (length > 0 && real[0] == '/') {
        real[length] = '\0';
        refused = guardVerdict(real, 1, how);
      }
    }
    close(found);
  }
  errno = saved;
  return refused;
}

/* Notes the failed call, when it is one to note (always when the library refused it); errno
 * stays as the call left it. */
static void refusalNote(char const* operation, int folder, char const* path, int refused) {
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
  struct stat target;
  if (refusalAbsolute(folder, path, absolute) &&
      (refused || reason == EROFS || refusalHidden(absolute) ||
       ((int)syscall(SYS_newfstatat, AT_FDCWD, absolute, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) ||
       ((int)syscall(SYS_newfstatat, AT_FDCWD, absolute, &target, 0) == 0 && !S_ISREG(target.st_mode) &&
        !S_ISDIR(target.st_mode)))) {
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

/* Returns `failure` from the wrapper, errno set and the call noted, when the call is refused. */
#define GUARD(operation, folder, path, how, failure)                                                                  \
  do {                                                                                                                \
    int const refused = guardRefusal(folder, path, how);                                                              \
    if (refused != 0) {                                                                                               \
      errno = refused;                                                                                                \
      refusalNote(operation, folder, path, 1);                                                                        \
      return failure;                                                                                                 \
    }                                                                                                                 \
  } while (0)

static char const* refusalOpenOperation(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0 ? "write" : "read";
}

static char const* refusalModeOperation(char const* mode) {
  return mode != NULL && mode[0] == 'r' && strchr(mode, '+') == NULL ? "read" : "write";
}

static int refusalTakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* How an open with the flags treats the entry at its path. */
static int refusalOpenGuard(int flags) {
  int const follows = (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
  return (follows ? kGuardFollows : 0) | (refusalTakesMode(flags) ? kGuardMakes : 0);
}

/* How an fopen with the mode treats the entry at its path. */
static int refusalModeGuard(char const* mode) {
  return kGuardFollows | (mode != NULL && mode[0] != 'r' ? kGuardMakes : 0);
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
    GUARD(refusalOpenOperation(flags), AT_FDCWD, path, refusalOpenGuard(flags), -1);                                \
    REAL(int (*)(char const*, int, ...), name);                                                                       \
    int const result = real != NULL ? real(path, flags, mode)                                                         \
                                    : (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);                          \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), AT_FDCWD, path, 0);                                                    \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

#define OPENAT_WRAPPER(name)                                                                                          \
  ZR_EXPORT int name(int folder, char const* path, int flags, ...) {                                                  \
    MODE_ARGUMENT(flags)                                                                                              \
    GUARD(refusalOpenOperation(flags), folder, path, refusalOpenGuard(flags), -1);                                  \
    REAL(int (*)(int, char const*, int, ...), name);                                                                  \
    int const result = real != NULL ? real(folder, path, flags, mode)                                                 \
                                    : (int)syscall(SYS_openat, folder, path, flags, mode);                            \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), folder, path, 0);                                                      \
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
    GUARD(refusalOpenOperation(flags), AT_FDCWD, path, refusalOpenGuard(flags), -1);                                \
    REAL(int (*)(char const*, int), name);                                                                            \
    int const result = real(path, flags);                                                                             \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), AT_FDCWD, path, 0);                                                    \
    }                                                                                                                 \
    return result;                                                                                                    \
  }
#define OPENAT2_WRAPPER(name)                                                                                         \
  ZR_EXPORT int name(int folder, char const* path, int flags) {                                                       \
    GUARD(refusalOpenOperation(flags), folder, path, refusalOpenGuard(flags), -1);                                  \
    REAL(int (*)(int, char const*, int), name);                                                                       \
    int const result = real(folder, path, flags);                                                                     \
    if (result < 0) {                                                                                                 \
      refusalNote(refusalOpenOperation(flags), folder, path, 0);                                                      \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

OPEN2_WRAPPER(__open_2)
OPEN2_WRAPPER(__open64_2)
OPENAT2_WRAPPER(__openat_2)
OPENAT2_WRAPPER(__openat64_2)

#define CREAT_WRAPPER(name)                                                                                           \
  ZR_EXPORT int name(char const* path, mode_t mode) {                                                                 \
    GUARD("write", AT_FDCWD, path, kGuardFollows | kGuardMakes, -1);                                                  \
    REAL(int (*)(char const*, mode_t), name);                                                                         \
    int const result = real(path, mode);                                                                              \
    if (result < 0) {                                                                                                 \
      refusalNote("write", AT_FDCWD, path, 0);                                                                        \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

CREAT_WRAPPER(creat)
CREAT_WRAPPER(creat64)

#define FOPEN_WRAPPER(name)                                                                                           \
  ZR_EXPORT FILE* name(char const* path, char const* mode) {                                                          \
    GUARD(refusalModeOperation(mode), AT_FDCWD, path, refusalModeGuard(mode), NULL);                                  \
    REAL(FILE * (*)(char const*, char const*), name);                                                                 \
    FILE* const result = real(path, mode);                                                                            \
    if (result == NULL) {                                                                                             \
      refusalNote(refusalModeOperation(mode), AT_FDCWD, path, 0);                                                     \
    }                                                                                                                 \
    return result;                                                                                                    \
  }
#define FREOPEN_WRAPPER(name)                                                                                         \
  ZR_EXPORT FILE* name(char const* path, char const* mode, FILE* stream) {                                            \
    GUARD(refusalModeOperation(mode), AT_FDCWD, path, refusalModeGuard(mode), NULL);                                  \
    REAL(FILE * (*)(char const*, char const*, FILE*), name);                                                          \
    FILE* const result = real(path, mode, stream);                                                                    \
    if (result == NULL) {                                                                                             \
      refusalNote(refusalModeOperation(mode), AT_FDCWD, path, 0);                                                     \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

FOPEN_WRAPPER(fopen)
FOPEN_WRAPPER(fopen64)
FREOPEN_WRAPPER(freopen)
FREOPEN_WRAPPER(freopen64)

#define PATH_WRAPPER(name, operation)                                                                                 \
  ZR_EXPORT int name(char const* path) {                                                                              \
    GUARD(operation, AT_FDCWD, path, 0, -1);                                                                          \
    REAL(int (*)(char const*), name);                                                                                 \
    int const result = real(path);                                                                                    \
    if (result < 0) {                                                                                                 \
      refusalNote(operation, AT_FDCWD, path, 0);                                                                      \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

PATH_WRAPPER(unlink, "remove")
PATH_WRAPPER(remove, "remove")
PATH_WRAPPER(rmdir, "remove")

ZR_EXPORT int unlinkat(int folder, char const* path, int flags) {
  GUARD("remove", folder, path, 0, -1);
  REAL(int (*)(int, char const*, int), unlinkat);
  int const result = real(folder, path, flags);
  if (result < 0) {
    refusalNote("remove", folder, path, 0);
  }
  return result;
}

ZR_EXPORT int mkdir(char const* path, mode_t mode) {
  GUARD("mkdir", AT_FDCWD, path, kGuardMakes | kGuardMakesOnly, -1);
  REAL(int (*)(char const*, mode_t), mkdir);
  int const result = real(path, mode);
  if (result < 0 && errno != EEXIST) {
    refusalNote("mkdir", AT_FDCWD, path, 0);
  }
  return result;
}

ZR_EXPORT int mkdirat(int folder, char const* path, mode_t mode) {
  GUARD("mkdir", folder, path, kGuardMakes | kGuardMakesOnly, -1);
  REAL(int (*)(int, char const*, mode_t), mkdirat);
  int const result = real(folder, path, mode);
  if (result < 0 && errno != EEXIST) {
    refusalNote("mkdir", folder, path, 0);
  }
  return result;
}

#define TRUNCATE_WRAPPER(name, offset)                                                                                \
  ZR_EXPORT int name(char const* path, offset length) {                                                               \
    GUARD("truncate", AT_FDCWD, path, kGuardFollows, -1);                                                             \
    REAL(int (*)(char const*, offset), name);                                                                         \
    int const result = real(path, length);                                                                            \
    if (result < 0) {                                                                                                 \
      refusalNote("truncate", AT_FDCWD, path, 0);                                                                     \
    }                                                                                                                 \
    return result;                                                                                                    \
  }

TRUNCATE_WRAPPER(truncate, off_t)
TRUNCATE_WRAPPER(truncate64, off64_t)

/* Both names of a rename or a link: either refused refuses the call. */
#define GUARD_PAIR(operation, fromFolder, from, follows, toFolder, to)                                                \
  GUARD(operation, fromFolder, from, (follows) ? kGuardFollows : 0, -1);                                              \
  GUARD(operation, toFolder, to, kGuardMakes, -1)

static void refusalNotePair(char const* operation, int fromFolder, char const* from, int toFolder, char const* to) {
  refusalNote(operation, fromFolder, from, 0);
  refusalNote(operation, toFolder, to, 0);
}

ZR_EXPORT int rename(char const* from, char const* to) {
  GUARD_PAIR("rename", AT_FDCWD, from, 0, AT_FDCWD, to);
  REAL(int (*)(char const*, char const*), rename);
  int const result = real(from, to);
  if (result < 0) {
    refusalNotePair("rename", AT_FDCWD, from, AT_FDCWD, to);
  }
  return result;
}

ZR_EXPORT int renameat(int fromFolder, char const* from, int toFolder, char const* to) {
  GUARD_PAIR("rename", fromFolder, from, 0, toFolder, to);
  REAL(int (*)(int, char const*, int, char const*), renameat);
  int const result = real(fromFolder, from, toFolder, to);
  if (result < 0) {
    refusalNotePair("rename", fromFolder, from, toFolder, to);
  }
  return result;
}

ZR_EXPORT int renameat2(int fromFolder, char const* from, int toFolder, char const* to, unsigned int flags) {
  GUARD_PAIR("rename", fromFolder, from, 0, toFolder, to);
  REAL(int (*)(int, char const*, int, char const*, unsigned int), renameat2);
  int const result = real(fromFolder, from, toFolder, to, flags);
  if (result < 0) {
    refusalNotePair("rename", fromFolder, from, toFolder, to);
  }
  return result;
}

/* A hard link to a hidden file would be a visible name for it (in a folder the run writes). */
ZR_EXPORT int link(char const* from, char const* to) {
  GUARD_PAIR("read", AT_FDCWD, from, 0, AT_FDCWD, to);
  REAL(int (*)(char const*, char const*), link);
  return real(from, to);
}

ZR_EXPORT int linkat(int fromFolder, char const* from, int toFolder, char const* to, int flags) {
  GUARD_PAIR("read", fromFolder, from, (flags & AT_SYMLINK_FOLLOW) != 0, toFolder, to);
  REAL(int (*)(int, char const*, int, char const*, int), linkat);
  return real(fromFolder, from, toFolder, to, flags);
}

/* Looking at a file and listing a folder: refused as its opening is, never noted otherwise. */
#define STAT_WRAPPER(name, status, follows)                                                                           \
  ZR_EXPORT int name(char const* path, struct status* into) {                                                         \
    GUARD("read", AT_FDCWD, path, (follows) ? kGuardFollows : 0, -1);                                                 \
    REAL(int (*)(char const*, struct status*), name);                                                                 \
    return real(path, into);                                                                                          \
  }

STAT_WRAPPER(stat, stat, 1)
STAT_WRAPPER(stat64, stat64, 1)
STAT_WRAPPER(lstat, stat, 0)
STAT_WRAPPER(lstat64, stat64, 0)

#define FSTATAT_WRAPPER(name, status)                                                                                 \
  ZR_EXPORT int name(int folder, char const* path, struct status* into, int flags) {                                  \
    GUARD("read", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0 ? kGuardFollows : 0, -1);                           \
    REAL(int (*)(int, char const*, struct status*, int), name);                                                       \
    return real(folder, path, into, flags);                                                                           \
  }

FSTATAT_WRAPPER(fstatat, stat)
FSTATAT_WRAPPER(fstatat64, stat64)

/* What programs built against a C library before 2.33 call instead (TeX Live's own builds). */
#define XSTAT_WRAPPER(name, status, follows)                                                                          \
  ZR_EXPORT int name(int version, char const* path, struct status* into) {                                            \
    GUARD("read", AT_FDCWD, path, (follows) ? kGuardFollows : 0, -1);                                                 \
    REAL(int (*)(int, char const*, struct status*), name);                                                            \
    return real(version, path, into);                                                                                 \
  }
#define FXSTATAT_WRAPPER(name, status)                                                                                \
  ZR_EXPORT int name(int version, int folder, char const* path, struct status* into, int flags) {                     \
    GUARD("read", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0 ? kGuardFollows : 0, -1);                           \
    REAL(int (*)(int, int, char const*, struct status*, int), name);                                                  \
    return real(version, folder, path, into, flags);                                                                  \
  }

XSTAT_WRAPPER(__xstat, stat, 1)
XSTAT_WRAPPER(__xstat64, stat64, 1)
XSTAT_WRAPPER(__lxstat, stat, 0)
XSTAT_WRAPPER(__lxstat64, stat64, 0)
FXSTATAT_WRAPPER(__fxstatat, stat)
FXSTATAT_WRAPPER(__fxstatat64, stat64)

ZR_EXPORT int statx(int folder, char const* path, int flags, unsigned int mask, struct statx* into) {
  GUARD("read", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0 ? kGuardFollows : 0, -1);
  REAL(int (*)(int, char const*, int, unsigned int, struct statx*), statx);
  return real(folder, path, flags, mask, into);
}

#define ACCESS_WRAPPER(name)                                                                                          \
  ZR_EXPORT int name(char const* path, int mode) {                                                                    \
    GUARD("read", AT_FDCWD, path, kGuardFollows, -1);                                                                 \
    REAL(int (*)(char const*, int), name);                                                                            \
    return real(path, mode);                                                                                          \
  }

ACCESS_WRAPPER(access)
ACCESS_WRAPPER(euidaccess)
ACCESS_WRAPPER(eaccess)

ZR_EXPORT int faccessat(int folder, char const* path, int mode, int flags) {
  GUARD("read", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0 ? kGuardFollows : 0, -1);
  REAL(int (*)(int, char const*, int, int), faccessat);
  return real(folder, path, mode, flags);
}

ZR_EXPORT DIR* opendir(char const* path) {
  GUARD("read", AT_FDCWD, path, kGuardFollows, NULL);
  REAL(DIR * (*)(char const*), opendir);
  return real(path);
}
