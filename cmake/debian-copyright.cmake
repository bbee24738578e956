# cmake -DLICENSE=file -DOUT=file -P debian-copyright.cmake: the package's copyright file in
# Debian's machine-readable format, with the license text of LICENSE after its title and
# copyright lines.
file(READ ${LICENSE} text)
string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
file(WRITE ${OUT} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: number-tools

Files: *
Copyright: 2026 The number-tools authors
License: Expat
 ${text}
")
