# Writes a C++ header holding a script file's text as one constant:
#   cmake -DINPUT=file.js -DOUTPUT=file.js.h -DNAME=constantName -DSOURCE=its/path/in/the/tree.js -P EmbedScript.cmake
# Scripts are files of their own so that linters and editors read them as JavaScript; the build
# embeds them.
file(READ "${INPUT}" text)
string(FIND "${text}" ")script\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string's end, )script\"")
endif()
file(WRITE "${OUTPUT}" "// Made by the build from ${SOURCE}; edit that file.\n#pragma once\n\ninline constexpr char ${NAME}[] = R\"script(${text})script\";\n")
