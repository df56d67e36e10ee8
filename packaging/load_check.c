/* Opens a library and finds the extension's entry, binding every symbol at once: run by Debian
   11's loader, it proves that the library loads with glibc 2.31. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
	if (argc != 2) {
		fprintf(stderr, "usage: load_check LIBRARY\n");
		return 2;
	}
	void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!library || !dlsym(library, "glimrasdk_library_init")) {
		fprintf(stderr, "%s\n", dlerror());
		return 1;
	}
	return 0;
}
