/* The C host program, the same source on Linux, ARM and Windows. Checks that
 * bad arguments are refused without touching the record, then, given a
 * batch file, prints one line per waveform: its number, its length, the
 * result and the whole record in hex.
 *
 * Built two ways:
 * - as most Windows hosts are written: the module named on the command line
 *   is loaded at run time (LoadLibrary, dlopen) and ZUXCalFirst looked up by
 *   its plain name;
 * - with CALFIRST_HOST_LINKED, as Linux hosts are written: linked to the
 *   installed module through pkg-config or CMake's find_package (see this
 *   folder's CMakeLists.txt), which the loader then finds by itself.
 *
 * Batch file: repeated little-endian int32 length followed by that many
 * int16 samples.
 *
 * Usage: calfirst_host MODULE [BATCH]   (linked: calfirst_host [BATCH])
 * Exit status: 0 ok, 1 failure, 2 usage. */
#include "calfirst.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifndef CALFIRST_HOST_LINKED
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#endif

typedef bool(ZUXCALFIRST_CALL *CalFirstFn)(const int16_t *, int32_t, CalFirstResult *);

/* Untouched bytes show up in the output as this pattern. */
#define RECORD_FILL 0xA5

#ifndef CALFIRST_HOST_LINKED
static CalFirstFn LoadEntry(const char *path) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        fprintf(stderr, "LoadLibraryA(%s) failed: error %lu\n", path, GetLastError());
        return NULL;
    }
    return (CalFirstFn)(void (*)(void))GetProcAddress(module, "ZUXCalFirst");
#else
    CalFirstFn fn;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return NULL;
    }
    *(void **)(&fn) = dlsym(module, "ZUXCalFirst");
    return fn;
#endif
}
#endif

static int CheckBadArguments(CalFirstFn fn) {
    CalFirstResult record, before;
    int16_t samples[8] = {0};
    memset(&record, RECORD_FILL, sizeof record);
    before = record;
    if (fn(NULL, 8, &record) || fn(samples, 0, &record) || fn(samples, -7, &record) ||
        fn(samples, INT32_MIN, &record) || fn(samples, 8, NULL)) {
        fprintf(stderr, "bad arguments accepted\n");
        return 0;
    }
    if (memcmp(&record, &before, sizeof record) != 0) {
        fprintf(stderr, "record changed by a refused call\n");
        return 0;
    }
    return 1;
}

static void PrintRecord(long number, int32_t length, bool found, const CalFirstResult *record) {
    const unsigned char *bytes = (const unsigned char *)record;
    size_t i;
    printf("%ld %ld %d ", number, (long)length, found ? 1 : 0);
    for (i = 0; i < sizeof *record; ++i) printf("%02x", bytes[i]);
    putchar('\n');
}

static int RunBatch(CalFirstFn fn, const char *path) {
    FILE *batch = fopen(path, "rb");
    unsigned char header[4];
    int16_t *samples = NULL;
    long number = 0;
    int ok = 1;
    if (!batch) {
        fprintf(stderr, "cannot open %s\n", path);
        return 0;
    }
    while (fread(header, 1, sizeof header, batch) == sizeof header) {
        CalFirstResult record;
        bool found;
        int32_t length = (int32_t)((uint32_t)header[0] | (uint32_t)header[1] << 8 |
                                   (uint32_t)header[2] << 16 | (uint32_t)header[3] << 24);
        int16_t *grown;
        if (length < 1) {
            fprintf(stderr, "waveform %ld: bad length %ld\n", number, (long)length);
            ok = 0;
            break;
        }
        grown = (int16_t *)realloc(samples, (size_t)length * sizeof *samples);
        if (!grown) {
            fprintf(stderr, "out of memory\n");
            ok = 0;
            break;
        }
        samples = grown;
        if (fread(samples, sizeof *samples, (size_t)length, batch) != (size_t)length) {
            fprintf(stderr, "waveform %ld: truncated\n", number);
            ok = 0;
            break;
        }
        memset(&record, RECORD_FILL, sizeof record);
        found = fn(samples, length, &record);
        PrintRecord(number, length, found, &record);
        ++number;
    }
    free(samples);
    fclose(batch);
    return ok;
}

int main(int argc, char **argv) {
    CalFirstFn fn;
    const char *batch;
#ifdef CALFIRST_HOST_LINKED
    if (argc > 2) {
        fprintf(stderr, "usage: %s [BATCH]\n", argv[0]);
        return 2;
    }
    fn = ZUXCalFirst;
    batch = argc == 2 ? argv[1] : NULL;
#else
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s MODULE [BATCH]\n", argv[0]);
        return 2;
    }
    fn = LoadEntry(argv[1]);
    if (!fn) {
        fprintf(stderr, "ZUXCalFirst not found in %s\n", argv[1]);
        return 1;
    }
    batch = argc == 3 ? argv[2] : NULL;
#endif
#ifdef _WIN32
    /* The same bytes as on Linux: no CR before each LF. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!CheckBadArguments(fn)) return 1;
    if (batch && !RunBatch(fn, batch)) return 1;
    return 0;
}
