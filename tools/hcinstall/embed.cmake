# Writes the page into a C++ source file as one string (cmake -P, with IN and OUT).
file(READ ${IN} page)
if(page MATCHES "\\)HCPAGE\"")
  message(FATAL_ERROR "${IN} holds the string's closing mark")
endif()
file(WRITE ${OUT}.tmp "// Made at build time from page.html.\nextern const char kLivePage[];\nconst char kLivePage[] = R\"HCPAGE(${page})HCPAGE\";\n")
file(RENAME ${OUT}.tmp ${OUT})
