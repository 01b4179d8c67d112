# Writes the build's date and time in the preprocessor's form "Mmm dd yyyy hh:mm:ss",
# where a day below 10 is padded with a blank.
string(TIMESTAMP mon "%b")
string(TIMESTAMP day "%d")
string(TIMESTAMP rest "%Y %H:%M:%S")
string(REGEX REPLACE "^0" " " day "${day}")
set(text "// Generated at build time.\nextern const char BuildDate[21];\nconst char BuildDate[21] = \"${mon} ${day} ${rest}\";\n")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
