# Script mode (cmake -P): writes one .cpp that registers every file under DIR with ui_embedded.
# Inputs: NAME, PREFIX, DIR, OUT.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${DIR}/*")
list(SORT files)

set(arrays "")
set(entries "")
set(index 0)
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel "${DIR}" "${f}")
  # Paths become URL paths and C++ string literals: keep them to characters safe in both.
  if(NOT rel MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "embed: '${rel}' has characters outside A-Z a-z 0-9 . _ / -")
  endif()
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  # 32 bytes per line keeps the generated file readable in a diff and cheap to compile.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  # A trailing zero keeps an empty file a legal array; the recorded size excludes it.
  string(APPEND arrays "alignas(16) const unsigned char data_${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${PREFIX}/${rel}\", data_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from ${DIR}; edit the files there, not this one.
#include \"ui/embedded/embedded.hpp\"

namespace {
${arrays}
const ui::embedded::RawFile files[] = {
${entries}    {nullptr, nullptr, 0},
};

const bool registered = ui::embedded::register_files(files, ${index});
}  // namespace
")

# Rewrite only on change so an unchanged folder does not recompile anything.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
