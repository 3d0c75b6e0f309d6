/* The public header compiles as C on its own and the bad-argument paths
 * leave the record untouched. */
#include "calfirst.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    CalFirstResult record, before;
    int16_t samples[4] = {1, 2, 3, 4};
    memset(&record, 0xA5, sizeof record);
    before = record;
    if (ZUXCalFirst(NULL, 4, &record) || ZUXCalFirst(samples, 0, &record) ||
        ZUXCalFirst(samples, -1, &record) || ZUXCalFirst(samples, 4, NULL)) {
        fprintf(stderr, "bad arguments accepted\n");
        return 1;
    }
    if (memcmp(&record, &before, sizeof record) != 0) {
        fprintf(stderr, "record changed\n");
        return 1;
    }
    return 0;
}
