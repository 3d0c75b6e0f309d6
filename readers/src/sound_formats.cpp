#include "sound_formats.h"

#include <sndfile.h>

#include <cstdio>

namespace calfirst_readers {

std::string SoundFormatName(bool major, int code) {
    int count = 0;
    sf_command(nullptr, major ? SFC_GET_FORMAT_MAJOR_COUNT : SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO entry{};
        entry.format = i;
        sf_command(nullptr, major ? SFC_GET_FORMAT_MAJOR : SFC_GET_FORMAT_SUBTYPE, &entry, sizeof entry);
        if (entry.format == code && entry.name) return entry.name;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
    return hex;
}

}  // namespace calfirst_readers
