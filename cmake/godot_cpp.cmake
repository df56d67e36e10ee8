# godot-cpp 4.5 from GLIMRA_GODOT_CPP_DIR, trimmed by our build profile to the engine classes the
# extension uses, with exceptions (the core reports errors with them) and its headers as system
# headers, so that their warnings stay out of ours.
#
# The profile is applied here rather than through GODOTCPP_BUILD_PROFILE: godot-cpp rewrites its
# trimmed API file at every configure, which regenerates and recompiles all of it each time.
include(${CMAKE_CURRENT_LIST_DIR}/godot_cpp_pin.cmake)
# A checkout of another Godot version builds, then fails to load in the engine: say so here.
file(READ "${GLIMRA_GODOT_CPP_DIR}/gdextension/extension_api.json" api_head LIMIT 512)
string(REGEX MATCH "\"version_major\": *([0-9]+)" _ "${api_head}")
set(api_major "${CMAKE_MATCH_1}")
string(REGEX MATCH "\"version_minor\": *([0-9]+)" _ "${api_head}")
if(NOT "${api_major}.${CMAKE_MATCH_1}" STREQUAL GLIMRA_GODOT_CPP_API_VERSION)
  message(FATAL_ERROR "${GLIMRA_GODOT_CPP_DIR} is godot-cpp for Godot ${api_major}.${CMAKE_MATCH_1}; "
    "this project builds against ${GLIMRA_GODOT_CPP_TAG} (cmake/godot_cpp_pin.cmake)")
endif()

set(GLIMRA_GODOT_CPP_PROFILE "${PROJECT_SOURCE_DIR}/src/godot_cpp_build_profile.json")
set(full_api "${GLIMRA_GODOT_CPP_DIR}/gdextension/extension_api.json")
if(GODOTCPP_CUSTOM_API_FILE)
  set(full_api "${GODOTCPP_CUSTOM_API_FILE}")
endif()
set(trimmed_api "${CMAKE_BINARY_DIR}/godot-cpp-api/extension_api.json")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/godot-cpp-api")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" build_profile.py "${GLIMRA_GODOT_CPP_PROFILE}" "${full_api}" "${trimmed_api}.new"
  WORKING_DIRECTORY "${GLIMRA_GODOT_CPP_DIR}"
  COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${trimmed_api}.new" "${trimmed_api}" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GLIMRA_GODOT_CPP_PROFILE}" "${full_api}")

set(GODOTCPP_CUSTOM_API_FILE "${trimmed_api}")
set(GODOTCPP_DISABLE_EXCEPTIONS OFF)
set(GODOTCPP_SYSTEM_HEADERS ON)
# Not instrumented by GLIMRA_SANITIZE: it is the engine's binding glue, not our code, and leaving it
# as it is keeps the sanitized test build from compiling all of it a second time.
get_directory_property(project_compile_options COMPILE_OPTIONS)
set(godot_cpp_compile_options ${project_compile_options})
list(FILTER godot_cpp_compile_options EXCLUDE REGEX "sanitize|omit-frame-pointer")
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${godot_cpp_compile_options}")
add_subdirectory("${GLIMRA_GODOT_CPP_DIR}" godot-cpp)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${project_compile_options}")
