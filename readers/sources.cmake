# The readers' sources, for the library here and for the fuzz targets, which
# compile them once more with their own instrumentation.
set(CALFIRST_READERS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Readers that need no outside library.
set(CALFIRST_PLAIN_READER_SOURCES
  ${CALFIRST_READERS_DIR}/src/byte_source.cpp
  ${CALFIRST_READERS_DIR}/src/parse_number.cpp
  ${CALFIRST_READERS_DIR}/src/raw_reader.cpp
  ${CALFIRST_READERS_DIR}/src/seg2_float20.cpp
  ${CALFIRST_READERS_DIR}/src/seg2_geometry.cpp
  ${CALFIRST_READERS_DIR}/src/seg2_reader.cpp
  ${CALFIRST_READERS_DIR}/src/seg2_time.cpp
  ${CALFIRST_READERS_DIR}/src/text_reader.cpp
  ${CALFIRST_READERS_DIR}/src/utc_time.cpp)

set(CALFIRST_MSEED_READER_SOURCES ${CALFIRST_READERS_DIR}/src/mseed_reader.cpp)

set(CALFIRST_SEGY_READER_SOURCES
  ${CALFIRST_READERS_DIR}/src/segy_fields.cpp
  ${CALFIRST_READERS_DIR}/src/segy_reader.cpp
  ${CALFIRST_READERS_DIR}/src/segy_samples.cpp
  ${CALFIRST_READERS_DIR}/src/segy_text.cpp
  ${CALFIRST_READERS_DIR}/src/segyio_file.cpp)

set(CALFIRST_SOUND_READER_SOURCES
  ${CALFIRST_READERS_DIR}/src/mpeg_audio.cpp
  ${CALFIRST_READERS_DIR}/src/sound_file_reader.cpp
  ${CALFIRST_READERS_DIR}/src/sound_formats.cpp)

# All of them with recognition of every format.
set(CALFIRST_LINKED_READER_SOURCES
  ${CALFIRST_MSEED_READER_SOURCES}
  ${CALFIRST_SEGY_READER_SOURCES}
  ${CALFIRST_SOUND_READER_SOURCES}
  ${CALFIRST_READERS_DIR}/src/waveform_reader.cpp)

set(CALFIRST_READERS_INCLUDE_DIRS ${CALFIRST_READERS_DIR}/include ${CALFIRST_READERS_DIR}/src)
