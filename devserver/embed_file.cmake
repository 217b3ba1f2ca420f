# Writes a C++ file holding the bytes of a file: cmake -DIN=<file> -DOUT=<cpp> -DNAME=<symbol> -P embed_file.cmake
# The symbol is a std::string_view in namespace tavimo::devserver::embedded.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Made by devserver/embed_file.cmake from ${IN}; do not edit.\n"
  "#include <string_view>\n\nnamespace tavimo::devserver::embedded {\nnamespace {\n"
  "const unsigned char kBytes[] = {${bytes}};\n}\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(reinterpret_cast<const char*>(kBytes), sizeof kBytes);\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
