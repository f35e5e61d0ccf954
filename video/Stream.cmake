# Motion-JPEG stream client, multipart reader, JPEG codec wrapper, recording and retention.
# Found directly rather than through pkg-config, which a minimal build machine may not have.
find_path(PORTVUE_TURBOJPEG_INCLUDE_DIR turbojpeg.h REQUIRED)
find_library(PORTVUE_TURBOJPEG_LIBRARY NAMES turbojpeg REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS DBus)

target_sources(portvue_video PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MultipartReader.cpp ${CMAKE_CURRENT_LIST_DIR}/MultipartReader.h
  ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.cpp ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameSink.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameSink.h
  ${CMAKE_CURRENT_LIST_DIR}/ScreenSaverInhibitor.cpp ${CMAKE_CURRENT_LIST_DIR}/ScreenSaverInhibitor.h
  ${CMAKE_CURRENT_LIST_DIR}/StreamRecorder.cpp ${CMAKE_CURRENT_LIST_DIR}/StreamRecorder.h
  ${CMAKE_CURRENT_LIST_DIR}/MJPEGDecoderThread.cpp ${CMAKE_CURRENT_LIST_DIR}/MJPEGDecoderThread.h
)
target_include_directories(portvue_video PUBLIC ${PORTVUE_TURBOJPEG_INCLUDE_DIR})
target_link_libraries(portvue_video PUBLIC portvue_net portvue_config portvue_l10n Qt6::DBus ${PORTVUE_TURBOJPEG_LIBRARY})
