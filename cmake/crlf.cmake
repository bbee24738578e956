# cmake -DIN=file -DOUT=file -P crlf.cmake: a copy of IN with CR LF line ends, for Windows users.
configure_file(${IN} ${OUT} COPYONLY NEWLINE_STYLE CRLF)
