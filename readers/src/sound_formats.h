// What the two sound-file readers (libsndfile's formats, and MPEG audio
// through libmpg123) give back, and libsndfile's names of its formats,
// which both put in the traces' headers.
#ifndef CALFIRST_READERS_SOUND_FORMATS_H
#define CALFIRST_READERS_SOUND_FORMATS_H

#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"

namespace calfirst_readers {

struct SoundFileResult {
    std::optional<std::vector<Trace>> traces;  // empty when libsndfile does not know the file
    std::string refusal;                       // then the library's reason: "libsndfile: ..."
};

// libsndfile's own name of a major format (major) or of an encoding.
std::string SoundFormatName(bool major, int code);

}  // namespace calfirst_readers

#endif
