#!/usr/bin/env bash
# Checks the macOS build on Linux, as far as Linux can see it:
# 1. the send primitive each result type takes, as clang's own Objective-C code generation for
#    x86_64-apple-macos and arm64-apple-macos picks it, against the bridge's table;
# 2. the program's Apple branch (bridge/, app/, address/) compiled for both architectures of the
#    universal bundle, with the macros Apple's compilers define, against Apple's runtime
#    declarations and their availability as objc4's headers state them (tests/apple-shim);
# 3. the macOS build configured with a Darwin toolchain (nothing compiled or linked): every object
#    the app links is built for both architectures, and the app links only libobjc, the C++
#    library and libicucore.
# It cannot prove that the real SDK headers agree, nor link, sign or run anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Apple's compilers define __APPLE__ and __MACH__ on both, __x86_64__ or __arm64__ and __aarch64__
# for each; the Linux targets give the rest (LP64, the calling convention).
declare -A targets=(
  [x86_64]="--target=x86_64-linux-gnu -D__APPLE__=1 -D__MACH__=1"
  [arm64]="--target=aarch64-linux-gnu -D__APPLE__=1 -D__MACH__=1 -D__arm64__=1"
)
declare -A apple=([x86_64]=x86_64-apple-macos11.3 [arm64]=arm64-apple-macos11.3)

# 1. Which primitive clang's Objective-C sends take, per result type and architecture; the bridge
# must pick the same (a static_assert for each, compiled for that architecture).
kinds=(id BOOL int NSInteger NSUInteger double Pair Quad)
cat >"$work/probe.mm" <<'EOF'
#if defined(__arm64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
typedef long NSInteger;
typedef unsigned long NSUInteger;
struct Pair { double a, b; };
struct Quad { double x, y, w, h; };
__attribute__((objc_root_class)) @interface T
- (id)r_id; - (BOOL)r_BOOL; - (int)r_int; - (NSInteger)r_NSInteger; - (NSUInteger)r_NSUInteger;
- (double)r_double; - (struct Pair)r_Pair; - (struct Quad)r_Quad;
@end
#define K(t) extern "C" void k_##t(T* o) { (void)[o r_##t]; }
K(id) K(BOOL) K(int) K(NSInteger) K(NSUInteger) K(double) K(Pair) K(Quad)
EOF
for arch in x86_64 arm64; do
  clang++ -target "${apple[$arch]}" -x objective-c++ -fobjc-runtime=macosx-11.3 -nostdinc++ -S -emit-llvm \
    -o "$work/probe-$arch.ll" "$work/probe.mm"
  {
    echo '#include "bridge/bridge.h"'
    echo 'using namespace bridge;'
    echo 'using Pair = primitives::Pair;'
    echo 'using Quad = rect;'
    for k in "${kinds[@]}"; do
      body=$(awk -v f="@k_$k(" 'index($0, "define") == 1 && index($0, f) { on = 1 } on { print } on && /^}/ { exit }' \
        "$work/probe-$arch.ll")
      case "$body" in
      *@objc_msgSend_stret*) p=SendStret ;;
      *@objc_msgSend_fp*) echo "$arch $k: clang sends it through fpret, which the bridge has no table row for" >&2; exit 1 ;;
      *@objc_msgSend\ * | *@objc_msgSend\)*) p=Send ;;
      *) echo "$arch $k: no send found in clang's code" >&2; exit 1 ;;
      esac
      echo "static_assert(primitiveFor<$k>() == Primitive::$p, \"$arch: clang sends a $k result through $p\");"
      printf '%-8s %-11s %s\n' "$arch" "$k" "$p" >>"$work/table"
    done
  } >"$work/primitives-$arch.cpp"
done

compile() { # arch file
  local flags="targets_$1"
  clang++ ${!flags} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I tests/apple-shim -I . \
    -idirafter "$work/include" -DTESSERA_FRAMEWORKS_DIR='"/System/Library/Frameworks/"' "$2"
}
# ICU's headers are the same for every architecture; only they come from the host's /usr/include.
mkdir -p "$work/include"
ln -s /usr/include/unicode "$work/include/unicode"

# 2. The Apple branch, once per architecture.
export -f compile
export work
export targets_x86_64="${targets[x86_64]}" targets_arm64="${targets[arm64]}"
for arch in x86_64 arm64; do
  printf "$arch %s\n" "$work/primitives-$arch.cpp" bridge/*.cpp app/*.cpp address/*.cpp
done | xargs -P 2 -L 1 bash -c 'compile "$0" "$1" || { echo "($0: $1)" >&2; exit 255; }' ||
  { echo "The Apple branch does not compile for both architectures" >&2; exit 1; }
echo "Send primitives (clang's Objective-C code for each architecture; the bridge agrees):"
sed 's/^/  /' "$work/table"
echo "Apple branch compiles for x86_64 and arm64 (documented declarations)"

# 3. The macOS build as CMake writes it for a Mac (configured only; a stand-in SDK and Sparkle).
key=$(grep -v '^#' cmake/test-signing-key.pub)
darwin=(cmake -S . -B "$work/darwin" -G Ninja --toolchain tests/apple-shim/darwin.cmake
  -DCMAKE_BUILD_TYPE=Release -DTESSERA_TESTS=OFF -DSPARKLE_FRAMEWORK="$work/Sparkle.framework")
release=(-DTESSERA_PUBLIC_ED_KEY="$key" -DTESSERA_FEED_URL=https://updates.example.org/appcast.xml)
mkdir -p "$work/Sparkle.framework"
"${darwin[@]}" "${release[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
ninja -C "$work/darwin" -t commands Tessera >"$work/commands"
python3 - "$work/commands" <<'PY'
import re, shlex, sys
compiled, linked, problems = set(), [], []
for line in open(sys.argv[1]):
    words = shlex.split(line.replace(' && ', ' ; '))
    if '-c' in words and '-o' in words:
        obj = words[words.index('-o') + 1]
        compiled.add(obj)
        archs = [words[i + 1] for i, w in enumerate(words) if w == '-arch']
        if sorted(archs) != ['arm64', 'x86_64']:
            problems.append(f'{obj} is compiled for {archs or "the builder only"}')
    elif 'MacOS/Tessera' in line:
        linked = words
objects = [w for w in linked if w.endswith('.o')]
archives = [w for w in linked if w.endswith('.a')]
libraries = [w for w in linked if w.startswith('-l') or w.endswith(('.dylib', '.tbd')) or w == '-framework']
for line in open(sys.argv[1]):  # the objects each archive holds
    if 'llvm-ar' in line or ' ar ' in line:
        objects += [w for w in shlex.split(line) if w.endswith('.o')]
missing = [o for o in objects if o not in compiled]
if not linked: problems.append('no link of the app')
if missing: problems.append(f'linked but not compiled here: {missing}')
if sorted(libraries) != ['-licucore', '-lobjc']: problems.append(f'the app links {libraries}')
link_archs = [linked[i + 1] for i, w in enumerate(linked) if w == '-arch']
if sorted(link_archs) != ['arm64', 'x86_64']: problems.append(f'the link is for {link_archs}')
if problems:
    print('\n'.join(problems), file=sys.stderr); sys.exit(1)
print(f'macOS build: {len(compiled)} objects in the app and its {len(archives)} libraries, each for '
      'x86_64 and arm64; the app links libobjc, the C++ library and libicucore only')
PY

# A release build that could not start its updater does not configure; a development build may.
refuses() { # what the message must name, then the settings
  local want=$1
  shift
  if "${darwin[@]}" "$@" >"$work/refused.log" 2>&1; then
    echo "a macOS release build configured with $*" >&2
    exit 1
  fi
  # CMake folds its messages; read them as one line.
  tr -s ' \n' ' ' <"$work/refused.log" | grep -qF -- "$want" || { cat "$work/refused.log" >&2; exit 1; }
}
refuses "-DTESSERA_PUBLIC_ED_KEY=<" -UTESSERA_PUBLIC_ED_KEY -DTESSERA_PUBLIC_ED_KEY=
refuses "is no EdDSA public key" -DTESSERA_PUBLIC_ED_KEY="${key%??}="
refuses "-DTESSERA_FEED_URL=https://" -DTESSERA_PUBLIC_ED_KEY="$key" \
  -DTESSERA_FEED_URL=https://updates.tessera.example/mac/appcast.xml
"${darwin[@]}" -DTESSERA_DEVELOPMENT_BUILD=ON -DTESSERA_PUBLIC_ED_KEY= >"$work/refused.log" 2>&1 ||
  { cat "$work/refused.log" >&2; exit 1; }
echo "macOS release configure stops without the updater's key or feed; a development build configures"
