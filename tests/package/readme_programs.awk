# Writes each C++ block of the README whose first line is "// <name>.cc ..."
# to <dir>/<name>.cc (awk -v dir=<folder> -f readme_programs.awk README.md).
/^```cpp$/ { opening = 1; next }
opening {
    opening = 0
    if ($1 == "//" && $2 ~ /^[A-Za-z0-9_]+\.cc:?$/) {
        name = $2
        sub(/:$/, "", name)
        out = dir "/" name
        inblock = 1
    }
}
inblock && /^```$/ { inblock = 0; close(out); next }
inblock { print > out }
