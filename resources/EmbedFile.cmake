# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedFile.cmake
#
# Writes a C++ source that defines EmbeddedData::<SYMBOL>, the file's bytes
# followed by one NUL, and EmbeddedData::<SYMBOL>Size, the file's length
# without that NUL. The NUL lets text readers stop at the end even when they
# scan for characters.
file (READ "${INPUT}" hex HEX)
string (LENGTH "${hex}" hexLength)
math (EXPR size "${hexLength} / 2")
string (REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string (REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")

file (WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by EmbedFile.cmake; do not edit.
#include \"resources/EmbeddedData.h\"

namespace EmbeddedData
{
const unsigned char ${SYMBOL}[] = {
    ${bytes}0x00
};
const size_t ${SYMBOL}Size = ${size};
} // namespace EmbeddedData
")
file (COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file (REMOVE "${OUTPUT}.tmp")
