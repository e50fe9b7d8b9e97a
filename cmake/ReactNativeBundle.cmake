# A React Native app bundled for ios with the pinned Metro (as `talvenor bundle build` does) into OUTPUT,
# beside its source map and its pictures under assets/, by the target NAME. Node.js runs
# bundle/tools/build.js; scripts/deps installs the toolchain. Metro's own output (its banner, progress)
# is kept in OUTPUT.log and shown only when it fails.
find_program(NODE_EXECUTABLE node REQUIRED)
function(talvenor_react_native_bundle name app output)
  file(GLOB top CONFIGURE_DEPENDS ${app}/*.js)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${app}/src/*.js)
  set(sources ${top} ${nested})
  get_filename_component(directory ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$0\" \"$1\" \"$2\" \"$3\" > \"$4\" 2>&1 || { cat \"$4\"; exit 1; }"
                             ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bundle/tools/build.js ${app} ${output} ${output}.log
                     DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/bundle/package-lock.json ${PROJECT_SOURCE_DIR}/bundle/tools/build.js
                             ${PROJECT_SOURCE_DIR}/bundle/tools/metro-app-config.js
                     COMMENT "Bundling ${app} with Metro"
                     VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()

# The same app built for the web with the pinned React Native for Web and esbuild (bundle/tools/build-web.js)
# into DIRECTORY: index.html and the app.js it loads, by the target NAME.
function(talvenor_react_native_web_bundle name app directory)
  file(GLOB top CONFIGURE_DEPENDS ${app}/*.js)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${app}/src/*.js)
  set(log ${directory}.log)
  add_custom_command(OUTPUT ${directory}/index.html ${directory}/app.js
                     COMMAND sh -c "\"$0\" \"$1\" \"$2\" \"$3\" > \"$4\" 2>&1 || { cat \"$4\"; exit 1; }"
                             ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bundle/tools/build-web.js ${app} ${directory} ${log}
                     DEPENDS ${top} ${nested} ${PROJECT_SOURCE_DIR}/bundle/package-lock.json
                             ${PROJECT_SOURCE_DIR}/bundle/tools/build-web.js
                     COMMENT "Bundling ${app} for the web with React Native for Web"
                     VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${directory}/index.html ${directory}/app.js)
endfunction()
