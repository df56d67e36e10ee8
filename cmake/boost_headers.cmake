# Boost is used header-only (Beast, Asio). As with nlohmann/json, a cross build must not take
# Debian's CMake package, which puts the host's /usr/include on the include path: there Boost's
# own headers are linked into the staged folder that holds nothing else.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Boost 1.74 REQUIRED)
  return()
endif()
find_path(GLIMRA_BOOST_INCLUDE boost/version.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(staged "${CMAKE_BINARY_DIR}/staged-include")
file(MAKE_DIRECTORY "${staged}")
file(CREATE_LINK "${GLIMRA_BOOST_INCLUDE}/boost" "${staged}/boost" SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE "${staged}")
