#!/usr/bin/env bash
# Checks the macOS build on Linux, as far as Linux can see it, at the oldest macOS its Info.plist
# admits:
# 1. the send primitive each result type takes, as clang's own Objective-C code generation for
#    x86_64-apple-macos and arm64-apple-macos picks it, against the bridge's table and against the
#    entry point the bridge's sendFunction calls in its compiled code;
# 2. the program's Apple branch (bridge/, app/, address/) compiled for both architectures of the
#    universal bundle, for Apple's targets, against LLVM's libc++ with its Apple availability and
#    Apple's runtime declarations with theirs as objc4's headers state them (tests/apple-shim), and
#    the bridge once more as an emulated arm64;
# 3. the macOS build configured with a Darwin toolchain (nothing compiled or linked): every object
#    the app links is built for both architectures and the minimum, as is the link, and the app
#    links only libobjc, the C++ library and libicucore.
# It cannot prove that the real SDK headers agree, nor link, sign or run anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
# The configures run in the background may still be writing there.
trap 'wait; rm -rf "$work"' EXIT

# The macOS build as CMake writes it for a Mac (configured only; a stand-in SDK and Sparkle),
# first: its Info.plist says the oldest macOS, and everything below is compiled for that one.
key=$(grep -v '^#' cmake/test-signing-key.pub)
darwin=(cmake -S . -G Ninja --toolchain tests/apple-shim/darwin.cmake -DCMAKE_BUILD_TYPE=Release
  -DTESSERA_TESTS=OFF -DSPARKLE_FRAMEWORK="$work/Sparkle.framework")
release=(-DTESSERA_PUBLIC_ED_KEY="$key" -DTESSERA_FEED_URL=https://updates.example.org/appcast.xml)
mkdir -p "$work/Sparkle.framework"
configures() { # a name for its build folder, then the settings
  local dir="$work/$1"
  shift
  "${darwin[@]}" -B "$dir" "$@" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; return 1; }
}
configures darwin "${release[@]}"
minimum=$(sed -n '/<key>LSMinimumSystemVersion</{n;s|.*<string>\(.*\)</string>.*|\1|p;}' \
  "$work/darwin/app/Tessera.app/Contents/Info.plist")
[[ $minimum =~ ^[0-9]+\.[0-9]+(\.[0-9]+)?$ ]] || { echo "Info.plist's minimum is \"$minimum\"" >&2; exit 1; }
declare -A apple=([x86_64]=x86_64-apple-macos$minimum [arm64]=arm64-apple-macos$minimum)

# The configures that must stop, and one that must not, each in its own folder, beside the
# compiles below: a release build that could not start its updater, and any build below the
# minimum, does not configure; a development build may.
refuses() { # a name for its build folder, what the message must name, then the settings
  local dir="$work/$1" want=$2
  shift 2
  if "${darwin[@]}" -B "$dir" "$@" >"$dir.log" 2>&1; then
    echo "a macOS build configured with $*" >&2
    return 1
  fi
  # CMake folds its messages; read them as one line.
  tr -s ' \n' ' ' <"$dir.log" | grep -qF -- "$want" || { cat "$dir.log" >&2; return 1; }
}
{
  refuses no-key "-DTESSERA_PUBLIC_ED_KEY=<" "${release[@]}" -DTESSERA_PUBLIC_ED_KEY= &&
    refuses short-key "is no EdDSA public key" "${release[@]}" -DTESSERA_PUBLIC_ED_KEY="${key%??}=" &&
    refuses example-feed "-DTESSERA_FEED_URL=https://" "${release[@]}" \
      -DTESSERA_FEED_URL=https://updates.tessera.example/mac/appcast.xml &&
    refuses old-system "older than macOS $minimum" "${release[@]}" \
      -DCMAKE_OSX_DEPLOYMENT_TARGET=$((${minimum%%.*} - 1)).0 &&
    configures development -DTESSERA_DEVELOPMENT_BUILD=ON -DTESSERA_PUBLIC_ED_KEY=
} &
refusals=$!

# 1. Which primitive clang's Objective-C sends take, per result type and architecture; the bridge's
# table must pick the same (a static_assert for each), and so must the entry point the bridge's
# sendFunction really calls (read from the compiled code after step 2).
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
# The body of function $1 in the LLVM file $2.
body() { awk -v f="@$1(" 'index($0, "define") == 1 && index($0, f) { on = 1 } on { print } on && /^}/ { exit }' "$2"; }
# The send primitive a function body calls.
primitive() {
  case "$1" in
  *@objc_msgSend_stret*) echo SendStret ;;
  *@objc_msgSend_fp*) echo fpret ;;
  *@objc_msgSend\ * | *@objc_msgSend\)*) echo Send ;;
  *) echo none ;;
  esac
}
for arch in x86_64 arm64; do
  clang++ -target "${apple[$arch]}" -x objective-c++ -fobjc-runtime=macosx-$minimum -nostdinc++ -S \
    -emit-llvm -o "$work/probe-$arch.ll" "$work/probe.mm"
  {
    echo '#include "bridge/bridge.h"'
    echo '#include <charconv>'
    echo 'using namespace bridge;'
    echo 'using Pair = primitives::Pair;'
    echo 'using Quad = rect;'
    # Without libc++'s Apple availability the compile below would let anything through.
    echo '#define SPELLED(...) #__VA_ARGS__'
    echo '#define SPELLED_AS(m) SPELLED(m)'
    echo 'static_assert(sizeof(SPELLED_AS(_LIBCPP_AVAILABILITY_TO_CHARS_FLOATING_POINT)) > 1,'
    echo '              "libc++ is read without its Apple availability");'
    for k in "${kinds[@]}"; do
      p=$(primitive "$(body "k_$k" "$work/probe-$arch.ll")")
      case $p in
      fpret) echo "$arch $k: clang sends it through fpret, which the bridge has no table row for" >&2; exit 1 ;;
      none) echo "$arch $k: no send found in clang's code" >&2; exit 1 ;;
      esac
      echo "static_assert(primitiveFor<$k>() == Primitive::$p, \"$arch: clang sends a $k result through $p\");"
      echo "extern \"C\" $k entry_$k(id o, SEL s) { return sendFunction<$k>()(o, s); }"
      printf '%-8s %-11s %s\n' "$arch" "$k" "$p" >>"$work/table"
    done
  } >"$work/primitives-$arch.cpp"
done

# 2. The Apple branch for each architecture, as a Mac's clang compiles it: Apple's target at the
# minimum (its predefined macros and availability), against LLVM's libc++ with its Apple
# availability in force, so a C++ library call newer than the minimum does not compile. Debian's
# libc++ switches that availability off in __config_site; a copy without that line comes first.
# Below libc++, glibc's headers for the architecture stand in for Darwin's C library, with the
# little libc++ takes from Darwin alone added (tests/apple-shim/xlocale.h); clang's Darwin
# __nonnull keyword would break glibc's macro of that name, and glibc shows the BSD and POSIX
# calls that Darwin's headers show by default only when asked.
libcxx=/usr/lib/llvm-$(clang++ -dumpversion | cut -d. -f1)/include/c++/v1
[ -f "$libcxx/__config_site" ] || { echo "no libc++ headers at $libcxx (Debian: libc++-dev)" >&2; exit 1; }
mkdir -p "$work/libcxx" "$work/include"
grep -v '_LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS' "$libcxx/__config_site" >"$work/libcxx/__config_site"
# ICU's headers are the same for every architecture; only they come from the host's /usr/include.
ln -s /usr/include/unicode "$work/include/unicode"
cxx="-std=c++20 -nostdinc -nostdinc++ -isystem $work/libcxx -isystem $libcxx"
cxx+=" -isystem $(clang++ -print-resource-dir)/include"
# libc++'s headers as Clang modules, built once per architecture: each file then costs a third, and
# must include what it uses (a module shows only what was imported).
cxx+=" -fmodules -fmodules-cache-path=$work/modules"
darwinish="-U__nonnull -D_DEFAULT_SOURCE"
export targets_x86_64="--target=${apple[x86_64]} $cxx -isystem /usr/include/x86_64-linux-gnu -isystem /usr/include $darwinish"
export targets_arm64="--target=${apple[arm64]} $cxx -isystem /usr/aarch64-linux-gnu/include $darwinish"
compile() { # arch file
  local flags="targets_$1" out=(-fsyntax-only)
  # The table's file is compiled to code, to read which entry point each send takes.
  [[ $2 == */primitives-* ]] && out=(-S -emit-llvm -O1 -o "${2%.cpp}.ll")
  clang++ ${!flags} "${out[@]}" -Wall -Wextra -Werror -I tests/apple-shim -I . -idirafter "$work/include" \
    -DTESSERA_FRAMEWORKS_DIR='"/System/Library/Frameworks/"' "$2"
}
export -f compile
export work
for arch in x86_64 arm64; do
  printf "$arch %s\n" "$work/primitives-$arch.cpp" bridge/*.cpp app/*.cpp address/*.cpp
done | xargs -P 2 -L 1 bash -c 'compile "$0" "$1" || { echo "($0: $1)" >&2; exit 255; }' ||
  { echo "The Apple branch does not compile for both architectures at macOS $minimum" >&2; exit 1; }
# The bridge once more as an emulated arm64 (this machine's target, __arm64__ defined beside its
# own __x86_64__, the arm64 headers): Apple's headers key the stret primitive's absence on
# __arm64__ alone, so the bridge must too.
emulated=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -D__APPLE__ -D__arm64__ -I tests/apple-shim
  -I . -isystem /usr/aarch64-linux-gnu/include -DTESSERA_FRAMEWORKS_DIR='"/x/"')
for f in bridge/*.cpp; do
  clang++ "${emulated[@]}" "$f" || { echo "The bridge does not compile as an emulated arm64 ($f)" >&2; exit 1; }
done

for arch in x86_64 arm64; do
  for k in "${kinds[@]}"; do
    want=$(awk -v a="$arch" -v k="$k" '$1 == a && $2 == k { print $3 }' "$work/table")
    got=$(primitive "$(body "entry_$k" "$work/primitives-$arch.ll")")
    [ "$got" = "$want" ] ||
      { echo "$arch: sendFunction<$k> calls the $got entry point; clang sends a $k result through $want" >&2; exit 1; }
  done
done
echo "Send primitives (clang's Objective-C code for each architecture; the bridge's table and the"
echo "entry point its sendFunction calls agree):"
sed 's/^/  /' "$work/table"
echo "Apple branch compiles for x86_64 and arm64 at macOS $minimum (libc++ with Apple's availability, documented declarations)"

# 3. The Darwin configure's commands: every object the app links is built for both architectures
# and the minimum, and the app links only libobjc, the C++ library and libicucore.
ninja -C "$work/darwin" -t commands Tessera >"$work/commands"
python3 - "$work/commands" "$minimum" <<'PY'
import re, shlex, sys
minimum = sys.argv[2]
compiled, linked, problems = set(), [], []
def minimums(words):
    return [w.split('=', 1)[1] for w in words if w.startswith('-mmacosx-version-min=')]
for line in open(sys.argv[1]):
    words = shlex.split(line.replace(' && ', ' ; '))
    if '-c' in words and '-o' in words:
        obj = words[words.index('-o') + 1]
        compiled.add(obj)
        archs = [words[i + 1] for i, w in enumerate(words) if w == '-arch']
        if sorted(archs) != ['arm64', 'x86_64']:
            problems.append(f'{obj} is compiled for {archs or "the builder only"}')
        if minimums(words) != [minimum]:
            problems.append(f'{obj} is compiled for macOS {minimums(words) or "of the SDK"}, not {minimum}')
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
if minimums(linked) != [minimum]:
    problems.append(f'the link is for macOS {minimums(linked) or "of the SDK"}, not {minimum}')
if problems:
    print('\n'.join(problems), file=sys.stderr); sys.exit(1)
print(f'macOS build: {len(compiled)} objects in the app and its {len(archives)} libraries, each for '
      f'x86_64 and arm64 at macOS {minimum}, as is the link; the app links libobjc, the C++ library '
      'and libicucore only')
PY

wait $refusals
echo "macOS configure stops without the updater's key or feed or below macOS $minimum; a"
echo "development build configures"
