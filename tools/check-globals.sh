#!/bin/bash
# Checks that the given static libraries hold no mutable state at namespace
# scope or in a function-static: every data object in a writable section
# (.data, .bss and their thread-local forms; not the read-only-after-
# relocation .data.rel.ro) must be in the allow-list below, which gives the
# reason each one has to be there. A constant that needs code to build it
# (a const std::vector) lands in .bss too, so it is listed as well.
# Usage: tools/check-globals.sh LIBRARY.a...
set -u
(($# > 0)) || { echo "usage: $0 LIBRARY.a..." >&2; exit 2; }

# Demangled name (a bash glob pattern, extended globs included: write "[",
# "]" and a "(" after "*", "?", "+", "@" or "!" with a backslash): why it may
# stay.
declare -A ALLOWED=(
  # Read by signal handlers, which can reach no object of ours.
  ['qv::platform::(anonymous namespace)::partSlots']='half-written files the termination handler removes (lock-free atomics)'
  ['qv::(anonymous namespace)::interrupted']='Ctrl+C seen by the console handler (sig_atomic_t)'
  ['qv::(anonymous namespace)::terminated']='SIGTERM seen by the console handler (sig_atomic_t)'
  ['qv::(anonymous namespace)::errIsTerminal']='whether the console handler clears the status line (sig_atomic_t)'
  ['qv::(anonymous namespace)::block']='rows the console handler writes out before the program ends'
  ['qv::(anonymous namespace)::blockLength']='bytes of those rows (sig_atomic_t)'
  ['qv::(anonymous namespace)::blockFd']='where those rows go (sig_atomic_t)'
  # Facts of the machine, asked once and const.
  ['qv::ByteSum(*)::avx2']='whether the processor has AVX2 (const)'
  ['qv::platform::(anonymous namespace)::OpenFolderBeneathAtOnce(*)::haveOpenat2']='whether the kernel has openat2 (const)'
  # Constants built from compiled-in data once, on first use.
  ['qv::DefaultExtensionList\[abi:cxx11\]()::defaults']='default extension list (const)'
  ['qv::DefaultCheckerExtensions\[abi:cxx11\]()::list']='default checker extension list (const)'
  ['qv::(anonymous namespace)::FirstMatchingEntry(*)::index']='index of the compiled-in format signatures (const)'
  # Process-wide set-up a library demands once per process.
  ['qv::updater::(anonymous namespace)::GlobalInit()::once']="libcurl's global initialisation (std::once_flag)"
  # The C++ library's own table of waiters behind std::atomic<T>::wait (a
  # template of its header, so it lands in each library that waits).
  ['std::__detail::__waiter_pool_base::_S_for(void const*)::__w']="the standard library's wait table for std::atomic<T>::wait/notify"
)

# What the compiler itself puts in writable sections (the sanitizers' own
# included).
compiler_made() {
  [[ $1 == DW.ref.* || $1 == 'guard variable for '* || $1 == __odr_asan.* || $1 == ___asan_gen_* ]]
}

failed=0
declare -A seen=()
for library in "$@"; do
  [[ -r $library ]] || { echo "$library: cannot be read"; failed=1; continue; }
  # objdump -t: "VALUE FLAGS SECTION<TAB>SIZE NAME"; objects have an O flag.
  listing=$(objdump -t -C -w "$library" 2>/dev/null) || { echo "$library: objdump failed"; failed=1; continue; }
  while IFS=$'\t' read -r head rest; do
    [[ $head =~ ^[0-9a-f]+\ (.{7})\ (.+)$ ]] || continue
    flags=${BASH_REMATCH[1]}
    section=${BASH_REMATCH[2]}
    case $section in
      .data.rel.ro*) continue ;;
      .data* | .bss*) [[ $flags == *O* ]] || continue ;;
      # Thread-local objects carry no object flag; section names do (d).
      .tdata* | .tbss*) [[ $flags != *d* && $flags != *f* ]] || continue ;;
      *) continue ;;
    esac
    name=${rest#* }
    name=${name#.hidden }
    compiler_made "$name" && continue
    allowed=""
    for pattern in "${!ALLOWED[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      if [[ $name == $pattern ]]; then allowed=$pattern; break; fi
    done
    if [[ -n $allowed ]]; then
      seen[$allowed]=1
    else
      echo "$(basename "$library"): $name ($section): mutable state outside main and the tests"
      failed=1
    fi
  done <<<"$listing"
done
exit $failed
