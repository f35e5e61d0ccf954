# HTTP client module (request building, response heads, bodies, Basic and Digest authentication).
target_sources(portvue_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HttpConnection.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpConnection.h
  ${CMAKE_CURRENT_LIST_DIR}/Http.cpp ${CMAKE_CURRENT_LIST_DIR}/Http.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpAuth.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpAuth.h
)
