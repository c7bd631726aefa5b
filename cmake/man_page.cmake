# Writes the vrxflash(1) page from the Markdown manual: the manual's first
# heading becomes the page's title line, the rest is converted as it is;
# the page is then compressed without a time stamp, so that the same manual
# gives the same file.
# Arguments: -DMANUAL=<.md> -DPAGE=<.1.gz> -DMD2MAN=<go-md2man> -DGZIP=<gzip> -DVERSION=<x.y.z>
file(READ "${MANUAL}" text)
string(REGEX REPLACE "^# [^\n]*" "# VRXFLASH 1 \"\" \"vrxvbios ${VERSION}\" \"User Commands\"" text "${text}")
get_filename_component(dir "${PAGE}" DIRECTORY)
set(titled "${dir}/vrxflash.1.md")
file(WRITE "${titled}" "${text}")
set(page "${dir}/vrxflash.1")
execute_process(COMMAND "${MD2MAN}" -in "${titled}" -out "${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "go-md2man could not convert ${MANUAL}")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${page}" OUTPUT_FILE "${PAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${page}")
endif()
