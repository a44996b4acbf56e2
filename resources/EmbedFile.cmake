# Turns a file into a C++ source holding its bytes (and a terminating zero,
# not counted in the size), so that a readable text resource is built in.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DNAMESPACE=ns -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nnamespace ${NAMESPACE} {\nextern const unsigned char ${SYMBOL}_Data[];\nextern const size_t ${SYMBOL}_Size;\nconst unsigned char ${SYMBOL}_Data[] = {\n${bytes}0};\nconst size_t ${SYMBOL}_Size = sizeof(${SYMBOL}_Data) - 1;\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
