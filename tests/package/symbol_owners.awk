# Reads `nm -D --defined-only` lines (mangled names) and prints, for each
# symbol, the outermost name that owns it, a tab, and the symbol: "Tolvfm"
# for Tolvfm::CFdnManager::instance(), "std" for a standard template made for
# the library's types, "SAException" for its vtable, "operator" for a global
# operator new or delete. The mangled form names the owner first, before any
# return type. Sanitizer bookkeeping is left out.

# The owner named by m, a mangled name without its "_Z".
function owner(m,   virtual_thunk) {
    while (1) {
        if (m ~ /^(TV|TI|TS|TT|GV|GR|TW|TH)/) {
            # vtable, typeinfo, its name, VTT, guard variable, reference
            # temporary, TLS wrappers: of the type or name that follows.
            m = substr(m, 3)
        } else if (m ~ /^T[hvc]/) {
            # Thunks: their call offsets, then the function.
            virtual_thunk = m ~ /^T[vc]/
            m = substr(m, 3)
            sub(/^[hv]?n?[0-9]+_(n?[0-9]+_)?/, "", m)
            if (virtual_thunk)
                sub(/^[hv]?n?[0-9]+_(n?[0-9]+_)?/, "", m)
        } else if (m ~ /^Z/) {
            # A name local to a function: that function's owner.
            m = substr(m, 2)
        } else if (m ~ /^N/) {
            # A nested name, with the qualifiers of a member function.
            m = substr(m, 2)
            sub(/^[rVK]*[RO]?/, "", m)
        } else if (m ~ /^[PKRO]/) {
            # Pointer, const, reference: the type they qualify.
            m = substr(m, 2)
        } else {
            break
        }
    }
    if (m ~ /^S[tabsiod]/)
        return "std"
    sub(/^L/, "", m)
    if (match(m, /^[0-9]+/))
        return substr(m, RLENGTH + 1, substr(m, 1, RLENGTH) + 0)
    if (m ~ /^(nw|na|dl|da)/)
        return "operator"
    return "?"
}

{
    symbol = $NF
    if (symbol ~ /^__(odr_asan|asan|ubsan|tsan)/)
        next
    if (symbol ~ /^_Z/)
        print owner(substr(symbol, 3)) "\t" symbol
    else
        print symbol "\t" symbol
}
