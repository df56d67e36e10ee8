# The one version source is the VERSION file at the top. The core's and the plug-in's version headers and
# the extension's manifest are generated from it into the build tree.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../VERSION" GLIMRA_VERSION LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../VERSION")
# No build identifier is stamped into the core, so its version says so.
set(GLIMRA_CORE_VERSION "${GLIMRA_VERSION}-unknown")
