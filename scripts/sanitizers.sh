# Sourced by scripts/sanitize and scripts/fuzz: how their build folders are configured, and how the
# sanitizers report at run time.

# Configures a sanitizer build folder once. Both folders take the same compiler and flags, so the
# libraries compiled for one are ccache hits for the other.
configure_sanitized() {
  local folder=$1
  shift
  [ -f "$folder/build.ninja" ] && return 0
  # -O1 keeps reports readable and the build short; line tables are enough for the stacks.
  cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DTALVENOR_SANITIZE=ON "$@"
}

# Any clone of the tree finds the objects another clone compiled: ccache sees paths relative to the tree.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

sanitizers_folder="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers_folder/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks of the libraries below us are suppressed by name; leaks of our own code still fail.
export LSAN_OPTIONS="suppressions=$sanitizers_folder/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# GLib's slice allocator would hide its blocks from the leak checker and the address checker alike.
export G_SLICE=always-malloc
export G_DEBUG=gc-friendly
if command -v llvm-symbolizer-14 >/dev/null; then
  ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-14)"
  export ASAN_SYMBOLIZER_PATH
fi
