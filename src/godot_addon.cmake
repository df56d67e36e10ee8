# The real extension, built straight into an addon folder that a user copies into a Godot project.
set(GLIMRA_ADDON_DIR "${CMAKE_BINARY_DIR}/addons/glimra")
set_target_properties(glimra PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY "${GLIMRA_ADDON_DIR}/bin"
  RUNTIME_OUTPUT_DIRECTORY "${GLIMRA_ADDON_DIR}/bin"
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/glimra.map")
# Hidden visibility does not cover the statically linked C++ runtime; the version script exports
# the entry function alone.
target_link_options(glimra PRIVATE
  $<$<PLATFORM_ID:Linux>:-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/glimra.map>)
configure_file(glimra.gdextension.in "${GLIMRA_ADDON_DIR}/glimra.gdextension" @ONLY)
