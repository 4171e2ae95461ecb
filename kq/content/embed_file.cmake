# Writes a header holding the bytes of INPUT as the array NAME:
#   cmake -DINPUT=file -DOUTPUT=header.h -DNAME=kArray -P embed_file.cmake
# With -DDIGEST=kName, the header also holds the SHA-256 of INPUT as lower-case hexadecimal text.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
set(digest "")
if(DIGEST)
  file(SHA256 "${INPUT}" sha256)
  set(digest "\n#include <string_view>\n\ninline constexpr std::string_view ${DIGEST} = \"${sha256}\";\n")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#pragma once\n\n"
  "inline constexpr unsigned char ${NAME}[] = {\n    ${bytes}\n};\n${digest}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
