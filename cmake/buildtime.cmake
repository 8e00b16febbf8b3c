# Writes the build's date and time into OUTPUT (run by the build, not by the configure).
string(TIMESTAMP date "%Y-%m-%d")
string(TIMESTAMP time "%H:%M:%S")
file(WRITE "${OUTPUT}"
  "// Generated at build time: when the program was last built.\n"
  "#pragma once\n"
  "#define DIVEZOR_BUILD_DATE \"${date}\"\n"
  "#define DIVEZOR_BUILD_TIME \"${time}\"\n")
