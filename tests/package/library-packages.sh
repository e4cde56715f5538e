# Sourced by the package checks. library_packages PROGRAM...: one line
# "LIBRARY PACKAGE" for every shared library that the programs name, the
# ones they link and the ones the framework opens while running (X11 and its
# extensions): the Debian package that holds each. Stops through the
# caller's fail when they name none, or when no installed package holds one.
library_packages() {
    local libraries library package
    libraries=$(strings "$@" | grep -E '^lib[A-Za-z0-9_+-]*\.so(\.[0-9]+)+$' | sort -u)
    [ -n "$libraries" ] || fail "no library names in the programs"
    for library in $libraries; do
        package=$(dpkg -S "*/x86_64-linux-gnu/$library" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$package" ] || fail "cannot tell which Debian package holds $library (is it installed?)"
        echo "$library $package"
    done
}
