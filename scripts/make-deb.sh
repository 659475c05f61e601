#!/usr/bin/env bash
# Makes the Debian package from a configured and built tree:
#     bash scripts/make-deb.sh BUILD_DIR OUT_DIR     ->  OUT_DIR/talvo_<version>_amd64.deb
# It installs the tree (cmake --install, stripped) into a staging root under /usr, so whatever
# the build installs is packaged: the VST 2 file, the LV2 bundle and CLAP file when built, the
# programs, manual pages, menu entry and icon. Dependencies come from dpkg-shlibdeps.
set -euo pipefail
build=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Talvo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "make-deb: no version in CMakeLists.txt" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

# Debian's layout: manual pages and the change log compressed, the copyright notice beside it.
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
doc="$root/usr/share/doc/talvo"
mkdir -p "$doc"
cp "$source_dir/packaging/debian/copyright" "$doc/copyright"
{
    echo "talvo ($version) unstable; urgency=medium"
    echo
    echo "  * Talvo $version."
    echo
    echo " -- Talvo developers <talvo@example.org>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
find "$root/usr/bin" -type f -exec chmod 0755 {} +

# The shared libraries our files link, as package dependencies.
mkdir -p "$work/debian"
: >"$work/debian/control"
printf 'Source: talvo\n\nPackage: talvo\nArchitecture: amd64\n' >"$work/debian/control"
mapfile -t elves < <(find "$root" -type f \( -name '*.so' -o -perm -u+x \) -print)
(cd "$work" && dpkg-shlibdeps -O -e"${elves[@]}" 2>/dev/null) >"$work/substvars"
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/substvars")
size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)

mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$source_dir/packaging/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb="$out/talvo_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
