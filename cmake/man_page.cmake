# Writes the vrxflash(1) page from the Markdown manual: the manual's first
# heading becomes the page's title line, the rest is converted as it is.
# Arguments: -DMANUAL=<.md> -DPAGE=<.1> -DMD2MAN=<go-md2man> -DVERSION=<x.y.z>
file(READ "${MANUAL}" text)
string(REGEX REPLACE "^# [^\n]*" "# VRXFLASH 1 \"\" \"vrxvbios ${VERSION}\" \"User Commands\"" text "${text}")
get_filename_component(dir "${PAGE}" DIRECTORY)
set(titled "${dir}/vrxflash.1.md")
file(WRITE "${titled}" "${text}")
execute_process(COMMAND "${MD2MAN}" -in "${titled}" -out "${PAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "go-md2man could not convert ${MANUAL}")
endif()
