#!/usr/bin/env bash
# Installs the cross-compiler, and builds libyuv and GoogleTest for Windows from Debian's sources into
# build/dependencies. Does nothing that is done already.
source "$(dirname "$0")/common.sh"

prefix=$root/build/dependencies
work=$prefix/work

cross_configure() {
    cmake -G Ninja -S "$1" -B "$2" --toolchain "$root/cmake/mingw-w64-toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${@:3}"
}

# Source packages need a deb-src line. It is derived from the machine's own mirrors and kept in a private APT state,
# so the system's configuration stays as it is.
fetch_libyuv() (
    local apt=$work/apt
    mkdir -p "$apt"/{lists/partial,cache,parts}
    local options=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/parts"
        -o "Dir::State::lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)")
    apt-get indextargets --no-release-info --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Component: main' | grep " $(. /etc/os-release && echo "$VERSION_CODENAME") " |
        sort -u >"$apt/sources.list"
    [[ -s $apt/sources.list ]] || fail "APT knows no Debian mirror"
    # A third-party archive may have no sources; only the download has to succeed.
    apt-get "${options[@]}" update || true
    cd "$work" && apt-get "${options[@]}" source libyuv
)

build_libyuv() {
    local source=("$work"/libyuv-*/)
    cross_configure "${source[0]}" "$work/yuv" -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON &&
        cmake --build "$work/yuv" --target yuv &&
        mkdir -p "$prefix/lib" &&
        cp -r "${source[0]}/include" "$prefix/" &&
        cp "$work/yuv/libyuv.a" "$prefix/lib/"
}

build_googletest() {
    cross_configure /usr/src/googletest "$work/googletest" && cmake --build "$work/googletest" --target install
}

install_packages g++-mingw-w64-x86-64-posix cmake ninja-build googletest dpkg-dev

rm -rf "$work"
if [[ ! -e $prefix/lib/libyuv.a && ! -e /usr/x86_64-w64-mingw32/lib/libyuv.a ]]; then
    step "Fetching libyuv" fetch_libyuv
    step "Building libyuv" build_libyuv
fi
[[ -e $prefix/lib/libgtest_main.a ]] || step "Building GoogleTest" build_googletest
rm -rf "$work"
