# The one godot-cpp the extension is built and tested against. Users check out this tag and pass
# it as GLIMRA_GODOT_CPP_DIR; scripts/dev refuses a kept archive whose checksum differs.
set(GLIMRA_GODOT_CPP_TAG "godot-4.5-stable")
set(GLIMRA_GODOT_CPP_API_VERSION "4.5")
# The godot-cpp source archive CI builds against: the tag's sources with gdextension/extension_api.json.
set(GLIMRA_GODOT_CPP_ARCHIVE "godot-cpp-4.5.tar.xz")
set(GLIMRA_GODOT_CPP_ARCHIVE_SHA256 "eda9d04b91137338558de1e9ae5e37ba89ece10c6c57bf924219af48179fdd06")
