// WAV and the other formats libsndfile reads, and MPEG audio: each channel
// a trace.
#ifndef CALFIRST_READERS_SOUND_FILE_READER_H
#define CALFIRST_READERS_SOUND_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"
#include "sound_formats.h"

namespace calfirst_readers {

// 16-bit PCM is read as is; every other encoding as libsndfile's normalised
// values (full scale 1.0). libsndfile reads what it needs through the
// source, whose size must be known. A file that holds fewer frames than its
// header says gives traces with the warning "truncated". What libsndfile
// would take for MPEG audio is read by mpeg_audio.h instead.
SoundFileResult ReadSoundFile(ByteSource& source);

// The library's reason not to open the source ("libsndfile: ...", or
// "libmpg123: ..." for MPEG audio); nothing when it opens it.
std::optional<std::string> SoundFileRefusal(ByteSource& source);

}  // namespace calfirst_readers

#endif
