# The real extension, built straight into an addon folder that a user copies into a Godot project.
# The library is named and listed as Godot add-ons name theirs: platform, godot-cpp target and
# architecture, under the manifest key that the editor and debug exports (template_debug) or
# release exports (template_release) load.
set(GLIMRA_ADDON_DIR "${CMAKE_BINARY_DIR}/addons/glimra")
string(TOLOWER "${CMAKE_SYSTEM_NAME}" platform)
set(arch "${CMAKE_SYSTEM_PROCESSOR}")
if(arch MATCHES "^(AMD64|amd64)$")
  set(arch x86_64)
elseif(arch STREQUAL "aarch64")
  set(arch arm64)
endif()
# Not built or tested here: a macOS universal library, listed without an architecture tag so that
# it serves Apple silicon and Intel Macs alike.
if(APPLE)
  set(platform macos)
  set(arch universal)
endif()
set(library_name "glimra.${platform}.${GODOTCPP_TARGET}.${arch}")
if(NOT WIN32)
  set(library_name "lib${library_name}")
endif()
string(APPEND library_name "${CMAKE_SHARED_LIBRARY_SUFFIX}")
set(manifest_key "${platform}.debug")
if(GODOTCPP_TARGET STREQUAL "template_release")
  set(manifest_key "${platform}.release")
endif()
if(NOT APPLE)
  string(APPEND manifest_key ".${arch}")
endif()

set_target_properties(glimra PROPERTIES
  PREFIX ""
  OUTPUT_NAME "${library_name}"
  SUFFIX ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY "${GLIMRA_ADDON_DIR}/bin"
  RUNTIME_OUTPUT_DIRECTORY "${GLIMRA_ADDON_DIR}/bin"
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/glimra.map")
# Hidden visibility does not cover the statically linked C++ runtime; the version script exports
# the entry function alone. On Windows the entry's dllexport does the same.
target_link_options(glimra PRIVATE
  $<$<PLATFORM_ID:Linux>:-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/glimra.map>
  $<$<PLATFORM_ID:Darwin>:-Wl,-exported_symbol,_glimrasdk_library_init>)
file(MAKE_DIRECTORY "${GLIMRA_ADDON_DIR}")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/packaging/manifest.py" write "${GLIMRA_ADDON_DIR}/glimra.gdextension"
    "${GLIMRA_VERSION}" "${manifest_key}=res://addons/glimra/bin/${library_name}"
  COMMAND_ERROR_IS_FATAL ANY)

# glimra-sim goes into the add-on's tools/, where a user's project has it: the editor's simulator
# panel and the tests start it from there, and the package takes it from the release builds.
set(sim_in_addon "${GLIMRA_ADDON_DIR}/tools/glimra-sim${CMAKE_EXECUTABLE_SUFFIX}")
add_custom_command(
  OUTPUT "${sim_in_addon}"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:glimra-sim>" "${sim_in_addon}"
  DEPENDS glimra-sim
  COMMENT "Placing glimra-sim in the add-on's tools/"
  VERBATIM)
add_custom_target(glimra_addon_tools ALL DEPENDS "${sim_in_addon}")
