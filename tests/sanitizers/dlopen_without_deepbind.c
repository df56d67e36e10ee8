// Preloaded before the sanitizers' runtimes when Godot runs a sanitized build: Godot opens every
// GDExtension with RTLD_DEEPBIND, which the sanitizers refuse (they would be bypassed inside the
// library), so this drops that one flag and opens the library as usual.
#define _GNU_SOURCE
#include <dlfcn.h>

void *dlopen(const char *file, int mode) {
    static void *(*next_dlopen)(const char *, int);
    if (next_dlopen == 0) {
        next_dlopen = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    }
    return next_dlopen(file, mode & ~RTLD_DEEPBIND);
}
