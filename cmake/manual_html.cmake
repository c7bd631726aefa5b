# SPDX-License-Identifier: MIT
# Makes a Markdown document into one HTML page a Windows user opens with a
# double click: cmake -DMARKDOWN=... -DPAGE=... -DTITLE=... [-DCMARK=...] -P.
# With cmark-gfm (Debian's cmark-gfm) the tables and headings come out as
# such; without it the text is shown as it stands, escaped.
file(READ "${MARKDOWN}" text)
if(CMARK)
  execute_process(COMMAND "${CMARK}" --extension table --extension autolink --to html "${MARKDOWN}"
                  OUTPUT_VARIABLE body RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CMARK} failed on ${MARKDOWN}: ${rc}")
  endif()
else()
  string(REPLACE "&" "&amp;" body "${text}")
  string(REPLACE "<" "&lt;" body "${body}")
  string(REPLACE ">" "&gt;" body "${body}")
  set(body "<pre>${body}</pre>\n")
endif()
file(WRITE "${PAGE}" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${TITLE}</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.4; }
pre, code { font-family: Consolas, monospace; }
pre { background: #f4f4f4; padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
</style>
</head>
<body>
${body}</body>
</html>
")
