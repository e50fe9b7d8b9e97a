# The shipped lobby, a React Native app in bundle/, bundled for ios with the pinned Metro (as
# `talvenor bundle build` does) into the build tree's bundle/main.jsbundle, beside its source map and its
# pictures under bundle/assets/. Node.js runs bundle/tools/build.js; scripts/deps installs the toolchain.
find_program(NODE_EXECUTABLE node REQUIRED)
file(GLOB_RECURSE LOBBY_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bundle/src/*.js)
set(LOBBY_BUNDLE ${CMAKE_BINARY_DIR}/bundle/main.jsbundle)
add_custom_command(OUTPUT ${LOBBY_BUNDLE}
                   # Metro's own output (its banner, progress) is kept in metro.log and shown only when it fails.
                   COMMAND sh -c "\"$0\" \"$1\" \"$2\" \"$3\" > \"$4\" 2>&1 || { cat \"$4\"; exit 1; }"
                           ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bundle/tools/build.js ${PROJECT_SOURCE_DIR}/bundle
                           ${LOBBY_BUNDLE} ${CMAKE_BINARY_DIR}/bundle/metro.log
                   DEPENDS ${PROJECT_SOURCE_DIR}/bundle/index.js ${LOBBY_SOURCES} ${PROJECT_SOURCE_DIR}/bundle/package-lock.json
                           ${PROJECT_SOURCE_DIR}/bundle/tools/build.js
                   COMMENT "Bundling the lobby with Metro"
                   VERBATIM)
add_custom_target(lobby_bundle ALL DEPENDS ${LOBBY_BUNDLE})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bundle)
