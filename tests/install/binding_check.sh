# Sourced by the install and package tests: imports the binding from
# PYTHON_DIR with nothing in the environment but PATH, identifies the UNIX
# text sample, and checks that the library it loaded is LIBRARY.
#   check_binding PYTHON_DIR LIBRARY WHAT   (WHAT names the binding in failures)
# Needs QXID_PYTHON, QXID_PYTHON_PRELOAD, QXID_SAMPLE and a fail function.
check_binding() {
  local python_dir=$1 library=$2 what=$3 answer
  answer=$(env -i PATH="$PATH" ${QXID_PYTHON_PRELOAD:+LD_PRELOAD="$QXID_PYTHON_PRELOAD" ASAN_OPTIONS=detect_leaks=0} \
    "$QXID_PYTHON" -B -c '
import sys
sys.path.insert(0, sys.argv[1])
import qxid
answer = qxid.identify(sys.argv[2])
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libqxid.so" in line]
print(answer.format_id, answer.name, loaded[0])' "$python_dir" "$QXID_SAMPLE") ||
    fail "the $what binding failed"
  [ "$answer" = "7 UNIX Text $library" ] || fail "the $what binding answered: $answer"
}
