// MPEG audio (MP3, and layers I and II) read through libmpg123 itself, not
// through libsndfile: libsndfile cannot keep libmpg123 from printing its
// notes on a damaged stream ("Note: Illegal Audio-MPEG-Header ...") to
// standard error, and here libmpg123 is quiet and its reason goes into the
// ReadError. The samples are those libsndfile gives.
#ifndef CALFIRST_READERS_MPEG_AUDIO_H
#define CALFIRST_READERS_MPEG_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "byte_source.h"
#include "calfirst_readers.h"
#include "sound_formats.h"

namespace calfirst_readers {

// What libsndfile takes for MPEG audio: a frame header at the start, or
// after an ID3v2 tag.
bool LooksLikeMpegAudio(ByteSource& source);

// libmpg123's reason not to open the stream, for which libsndfile refuses
// it; nothing when it opens it.
std::optional<std::string> MpegAudioRefusal(ByteSource& source);

// Each channel a trace, as libsndfile's sound files are (headers format,
// encoding, channels, channel, sample_rate), its samples those libsndfile
// gives; a header that promises more frames than the stream holds gives
// the warning "truncated". A stream that cannot be opened is refused;
// one that cannot be decoded from its start throws ReadError with
// libmpg123's reason.
SoundFileResult ReadMpegAudio(ByteSource& source);

}  // namespace calfirst_readers

#endif
