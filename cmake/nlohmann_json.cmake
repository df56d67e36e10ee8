# nlohmann/json is header-only. A native build takes Debian's CMake package. A cross build must not:
# that package puts /usr/include on the include path, whose host headers break MinGW's and the
# sysroot's. There the library's own headers are staged in a folder that holds nothing else.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.9 REQUIRED)
  return()
endif()
find_path(GLIMRA_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(staged "${CMAKE_BINARY_DIR}/staged-include")
file(COPY "${GLIMRA_NLOHMANN_JSON_INCLUDE}/nlohmann" DESTINATION "${staged}")
add_library(nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${staged}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
