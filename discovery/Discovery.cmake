# Device discovery: discovery replies and device typing, camera server objects with their preview
# pictures, configure work, the Axis input monitor, multicast DNS and the serial gateway search.
add_library(portvue_devices STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Paket.cpp ${CMAKE_CURRENT_LIST_DIR}/Paket.h
  ${CMAKE_CURRENT_LIST_DIR}/MDNSMessage.cpp ${CMAKE_CURRENT_LIST_DIR}/MDNSMessage.h
  ${CMAKE_CURRENT_LIST_DIR}/MDNSResolver.cpp ${CMAKE_CURRENT_LIST_DIR}/MDNSResolver.h
  ${CMAKE_CURRENT_LIST_DIR}/serverObjekt.cpp ${CMAKE_CURRENT_LIST_DIR}/serverObjekt.h
  ${CMAKE_CURRENT_LIST_DIR}/configureThread.cpp ${CMAKE_CURRENT_LIST_DIR}/configureThread.h
  ${CMAKE_CURRENT_LIST_DIR}/DiscoveryHandlers.cpp ${CMAKE_CURRENT_LIST_DIR}/DiscoveryHandlers.h
  ${CMAKE_CURRENT_LIST_DIR}/TAxisThread.cpp ${CMAKE_CURRENT_LIST_DIR}/TAxisThread.h
  ${CMAKE_CURRENT_LIST_DIR}/ServerUpdate.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerUpdate.h
  ${CMAKE_CURRENT_LIST_DIR}/GatewayLibrary.cpp ${CMAKE_CURRENT_LIST_DIR}/GatewayLibrary.h
  ${CMAKE_CURRENT_LIST_DIR}/moxaGWSuche.cpp ${CMAKE_CURRENT_LIST_DIR}/moxaGWSuche.h
)
target_include_directories(portvue_devices PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(portvue_devices PUBLIC portvue_discovery portvue_video portvue_net portvue_config
                      portvue_platform Qt6::Core Qt6::Gui)
