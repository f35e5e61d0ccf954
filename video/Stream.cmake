# Motion-JPEG stream client, multipart reader, JPEG codec wrapper, recording and retention.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_package(Qt6 REQUIRED COMPONENTS DBus)

target_sources(portvue_video PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MultipartReader.cpp ${CMAKE_CURRENT_LIST_DIR}/MultipartReader.h
  ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.cpp ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameSink.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameSink.h
  ${CMAKE_CURRENT_LIST_DIR}/ScreenSaverInhibitor.cpp ${CMAKE_CURRENT_LIST_DIR}/ScreenSaverInhibitor.h
  ${CMAKE_CURRENT_LIST_DIR}/StreamRecorder.cpp ${CMAKE_CURRENT_LIST_DIR}/StreamRecorder.h
  ${CMAKE_CURRENT_LIST_DIR}/MJPEGDecoderThread.cpp ${CMAKE_CURRENT_LIST_DIR}/MJPEGDecoderThread.h
)
target_link_libraries(portvue_video PUBLIC portvue_net portvue_config portvue_l10n Qt6::DBus PkgConfig::TURBOJPEG)
