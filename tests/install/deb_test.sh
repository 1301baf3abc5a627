#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its control fields, unpacks it
# into a scratch root and runs the CLI and the Python binding from there.
#
# Environment: QXID_BUILD (build directory), QXID_SCRATCH, QXID_LIBDIR,
# QXID_MANDIR, QXID_PYTHON_DIR (relative to the prefix), QXID_VERSION,
# QXID_SAMPLE (a UNIX text file), QXID_PYTHON (an interpreter; empty when the
# binding is not installed or there is no interpreter),
# QXID_PYTHON_PRELOAD (LD_PRELOAD for Python under the sanitizers).
set -euo pipefail
scratch=$QXID_SCRATCH
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$QXID_BUILD/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$scratch/packages/qxid_$QXID_VERSION-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb (made: $(ls "$scratch/packages"))"

[ "$(dpkg-deb -f "$deb" Package)" = qxid ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$QXID_VERSION-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "dependencies are '$depends'"
dpkg-deb -I "$deb" shlibs | grep -qx "libqxid ${QXID_VERSION%%.*} qxid (>= $QXID_VERSION-1)" ||
  fail "shlibs: $(dpkg-deb -I "$deb" shlibs)"

root=$scratch/root
usr=$root/usr
dpkg-deb -x "$deb" "$root"
for file in bin/qxid include/qxid/qxid.h "$QXID_LIBDIR/libqxid.so.${QXID_VERSION%%.*}" \
    "$QXID_LIBDIR/pkgconfig/qxid.pc" "$QXID_LIBDIR/cmake/qxid/qxidConfig.cmake" share/doc/qxid/CHANGELOG.md share/doc/qxid/NOTICE; do
  [ -e "$usr/$file" ] || fail "not in the package: /usr/$file"
done
[ -e "$usr/$QXID_MANDIR/man1/qxid.1" ] || fail "man page not in the package"

expected=$(printf '1\t7\tUNIX Text\ttxt\t%s\ttext/plain\tx-fmt/111' "$QXID_SAMPLE")
answer=$(LD_LIBRARY_PATH="$usr/$QXID_LIBDIR" "$usr/bin/qxid" --tsv "$QXID_SAMPLE") || fail "the packaged qxid failed"
[ "$answer" = "$expected" ] || fail "the packaged qxid answered: $answer"
version=$(LD_LIBRARY_PATH="$usr/$QXID_LIBDIR" "$usr/bin/qxid" --version) || fail "the packaged qxid --version failed"
[ "$version" = "qxid $QXID_VERSION" ] || fail "the packaged qxid --version printed: $version"

# The packaged binding finds the packaged library on the library path.
if [ -n "${QXID_PYTHON:-}" ]; then
  answer=$(env -u QXID_LIBRARY PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$usr/$QXID_PYTHON_DIR" \
    LD_LIBRARY_PATH="$usr/$QXID_LIBDIR" ${QXID_PYTHON_PRELOAD:+LD_PRELOAD="$QXID_PYTHON_PRELOAD" ASAN_OPTIONS=detect_leaks=0} \
    "$QXID_PYTHON" -c '
import sys, qxid
answer = qxid.identify(sys.argv[1])
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libqxid.so" in line]
print(answer.format_id, answer.name, loaded[0])' "$QXID_SAMPLE") || fail "the packaged binding failed"
  [ "$answer" = "7 UNIX Text $usr/$QXID_LIBDIR/libqxid.so.$QXID_VERSION" ] || fail "the packaged binding answered: $answer"
fi
echo "packaged as $(basename "$deb"); the unpacked qxid answered"
