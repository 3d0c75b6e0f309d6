/* A host as hosts are written: load the module, look the function up by its
 * plain name, call it. */
#include "calfirst.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef bool (*CalFirstFn)(const int16_t *, int32_t, CalFirstResult *);

int main(int argc, char **argv) {
    void *module;
    CalFirstFn fn;
    CalFirstResult record, before;
    int16_t samples[8] = {0};
    if (argc != 2) return 2;
    module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    *(void **)(&fn) = dlsym(module, "ZUXCalFirst");
    if (!fn) {
        fprintf(stderr, "ZUXCalFirst not found\n");
        return 1;
    }
    memset(&record, 0x5A, sizeof record);
    before = record;
    if (fn(NULL, 8, &record) || fn(samples, 0, &record) || fn(samples, -7, &record) ||
        fn(samples, 8, NULL)) {
        fprintf(stderr, "bad arguments accepted\n");
        return 1;
    }
    if (memcmp(&record, &before, sizeof record) != 0) {
        fprintf(stderr, "record changed\n");
        return 1;
    }
    dlclose(module);
    return 0;
}
