# Writes OUTPUT, a C++ source that holds the bytes of INPUT as an array named NAME (and its size as
# NAME's name with "Size" for "Data"): the built-in network goes into every program this way, on
# every compiler, with no assembler directive.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPLACE "Data" "Size" size_name "${NAME}")
file(WRITE "${OUTPUT}.tmp"
  "// Made by cmake/embed_file.cmake from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${size_name};\n"
  "alignas(64) const unsigned char ${NAME}[] = {${bytes}};\n"
  "const std::size_t ${size_name} = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
