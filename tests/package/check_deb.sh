#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, checks its
# control fields and contents, validates its desktop entry and runs the
# unpacked program without a display.
#
# usage: check_deb.sh CPACK BUILD_DIR
set -uo pipefail

cpack=${1:?usage: check_deb.sh CPACK BUILD_DIR}
build_dir=${2:?usage: check_deb.sh CPACK BUILD_DIR}

program=zorvi-wendle
app_id=io.zorvi.desktop.wendle
summary='Zorvi desktop standalone — wendle'
suggested=(gnome-keyring pkexec speech-dispatcher xdg-utils)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || die "$1 not found (Debian package $2)"; }

need dpkg-deb dpkg
need dpkg-query dpkg
need desktop-file-validate desktop-file-utils
need dbus-run-session dbus
need readelf binutils
need file file
need timeout coreutils
need lintian lintian
need appstreamcli appstream
need groff groff
need gzip gzip
[[ -x $cpack ]] || die "cpack not found at $cpack"
[[ -f $build_dir/CPackConfig.cmake ]] || die "no CPackConfig.cmake in $build_dir"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-deb.XXXXXX") || die "no scratch directory"
trap 'rm -rf "$scratch"' EXIT

# --- build ------------------------------------------------------------------
if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  die "cpack failed"
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || die "expected one .deb, cpack wrote: ${debs[*]:-none}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "${program}_1.1.0_${arch}.deb" ]] ||
  fail "package file is named $(basename "$deb")"

# --- control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local got
  got=$(field "$1")
  [[ $got == "$2" ]] || fail "control field $1 is '$got', expected '$2'"
}
expect_field Package "$program"
expect_field Version 1.1.0
maintainer=$(field Maintainer)
[[ $maintainer =~ ^Zorvi\ \<[^@\ \>]+@[^@\ \>]+\>$ ]] || fail "control field Maintainer is '$maintainer', expected 'Zorvi <address>'"
expect_field Architecture "$arch"
synopsis=$(field Description | head -n 1)
[[ $synopsis == "$summary" ]] || fail "Description begins '$synopsis', expected '$summary'"

# Field values are comma-separated relations, possibly with versions and
# alternatives; reduce them to bare package names.
package_names() { tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:[a-z0-9]+//; s/[[:space:]]//g' | sed '/^$/d' | sort -u; }
got_suggests=$(field Suggests | package_names)
want_suggests=$(printf '%s\n' "${suggested[@]}" | sort -u)
[[ $got_suggests == "$want_suggests" ]] ||
  fail "Suggests lists '$(echo $got_suggests)', expected '$(echo $want_suggests)'"

# --- file list --------------------------------------------------------------
# Every entry owned by root; every non-directory entry exactly as expected.
listing=$(dpkg-deb -c "$deb") || die "dpkg-deb -c failed"
not_root=$(awk '$2 != "root/root"' <<<"$listing")
[[ -z $not_root ]] || fail "entries not owned by root:"$'\n'"$not_root"
got_files=$(awk '$1 !~ /^d/ { print $1, $NF }' <<<"$listing" | sort)
want_files=$(sort <<EOF
-rwxr-xr-x ./usr/bin/$program
-rw-r--r-- ./usr/share/applications/$app_id.desktop
-rw-r--r-- ./usr/share/doc/$program/changelog.gz
-rw-r--r-- ./usr/share/doc/$program/copyright
-rw-r--r-- ./usr/share/man/man1/$program.1.gz
-rw-r--r-- ./usr/share/metainfo/$app_id.metainfo.xml
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/$app_id.png
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/$app_id.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/$app_id.png
-rw-r--r-- ./usr/share/icons/hicolor/512x512/apps/$app_id.png
EOF
)
if [[ $got_files != "$want_files" ]]; then
  fail "package files differ (- expected, + packaged):"$'\n'"$(diff <(echo "$want_files") <(echo "$got_files") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
binary=$root/usr/bin/$program
[[ -x $binary ]] || die "no executable $program in the package"

# Each icon has the size of the directory it is installed in.
for dir in "$root"/usr/share/icons/hicolor/*/apps; do
  size=$(basename "$(dirname "$dir")")
  desc=$(file -b "$dir/$app_id.png")
  [[ $desc == "PNG image data, ${size/x/ x }, "* ]] || fail "hicolor/$size icon is: $desc"
done

desc=$(file -b "$binary")
[[ $desc == *ELF* && $desc != *"not stripped"* ]] || fail "packaged program is not a stripped ELF file: $desc"

# --- dependencies -------------------------------------------------------------
# Every library the program links against must come from a package named in
# Depends, so the package cannot be installed without what it needs to start.
depends=$(field Depends | package_names)
[[ -n $depends ]] || fail "Depends is empty"
owner_of() {
  local path=$1 candidate out
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    if out=$(dpkg-query -S "$candidate" 2>/dev/null); then
      out=${out%%: /*}
      out=${out%%,*}
      echo "${out%%:*}"
      return 0
    fi
  done
  return 1
}
needed=$(readelf -d "$binary" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
[[ -n $needed ]] || fail "readelf shows no NEEDED libraries"
resolved=$(ldd "$binary") || fail "ldd cannot resolve the packaged program's libraries"
for soname in $needed; do
  path=$(awk -v n="$soname" '$1 == n && $2 == "=>" { print $3; exit }' <<<"$resolved")
  if [[ -z $path ]]; then fail "$soname does not resolve"; continue; fi
  if ! pkg=$(owner_of "$path"); then fail "no installed package owns $path"; continue; fi
  grep -qxF "$pkg" <<<"$depends" || fail "$soname comes from $pkg, which Depends does not name"
done

# --- desktop entry --------------------------------------------------------------
entry=$root/usr/share/applications/$app_id.desktop
if [[ -f $entry ]]; then
  if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n $report ]]; then
    fail "desktop-file-validate:"$'\n'"$report"
  fi
  key() { sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$1=//p}" "$entry"; }
  [[ $(key Name) == Wendle ]] || fail "Name is '$(key Name)'"
  [[ $(key 'Name\[fa\]') == 'وندل' ]] || fail "Name[fa] is '$(key 'Name\[fa\]')'"
  read -r -a exec_words <<<"$(key Exec)"
  [[ ${exec_words[0]:-} == "$program" && -x $root/usr/bin/${exec_words[0]} ]] ||
    fail "Exec does not start the packaged program: '$(key Exec)'"
  [[ ${exec_words[*]:1} == %u ]] || fail "Exec should pass one address (%u): '$(key Exec)'"
  icon=$(key Icon)
  [[ -f $root/usr/share/icons/hicolor/512x512/apps/$icon.png ]] || fail "Icon '$icon' is not among the packaged icons"
  # GTK names the X11 window class and the Wayland app id after the program.
  [[ $(key StartupWMClass) == "$program" ]] || fail "StartupWMClass is '$(key StartupWMClass)'"
  [[ -z $(key MimeType) ]] || fail "the entry registers MIME types: $(key MimeType)"
else
  fail "no desktop entry at ${entry#"$root"}"
fi

# --- Debian's checker ------------------------------------------------------------
# Every error and warning fails; informational tags are Debian's suggestions.
if ! report=$(lintian --no-cfg --no-user-dirs --fail-on error,warning "$deb" 2>&1); then
  fail "lintian:"$'\n'"$report"
elif grep -qE '^[EW]: ' <<<"$report"; then
  fail "lintian:"$'\n'"$report"
fi

# --- documentation ----------------------------------------------------------------
man_page=$root/usr/share/man/man1/$program.1.gz
if [[ -f $man_page ]]; then
  # -ww: every warning; -z: no output, so only the diagnostics are seen.
  report=$(gzip -dc "$man_page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [[ -z $report ]] || fail "groff warns about the manual page:"$'\n'"$report"
  text=$(gzip -dc "$man_page" | LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -P-cbou 2>/dev/null)
  for word in --zorvi-signin-state --zorvi-signout ZORVI_SHARED_SIGNIN ZORVI_SIGNIN_DIR \
      XDG_RUNTIME_DIR TMPDIR HOME LANGUAGE zorvi-update zorvi-tirvak Applications device.lock 101; do
    grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
  done
fi
changelog=$root/usr/share/doc/$program/changelog.gz
if [[ -f $changelog ]]; then
  # Reproducible: no name or time stamp in the gzip header.
  [[ $(od -An -tx1 -j4 -N4 "$changelog" | tr -d ' ') == 00000000 ]] ||
    fail "changelog.gz carries a time stamp"
  first=$(gzip -dc "$changelog" | head -n 1)
  [[ $first == "$program (1.1.0) "* ]] || fail "the changelog's newest entry is '$first'"
fi
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
if [[ -f $metainfo ]]; then
  if ! report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
      grep -qE '^[EW]: ' <<<"$report"; then
    fail "appstreamcli validate:"$'\n'"$report"
  fi
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo file does not launch $app_id.desktop"
  grep -qF '<release version="1.1.0"' "$metainfo" || fail "the metainfo file has no release 1.1.0"
fi

# --- the unpacked program, without a display --------------------------------------
# A private session bus with no service directories: nothing (no keyring) can be
# activated on it, and nothing reaches the user's own session or files.
run=$scratch/run
mkdir -p "$run/home" "$run/xdg" "$run/signin" "$run/tmp" "$run/bus"
chmod 700 "$run/xdg"
cat >"$run/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
env -i PATH="$PATH" LANG=C.UTF-8 HOME="$run/home" XDG_RUNTIME_DIR="$run/xdg" \
  XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
  XDG_CACHE_HOME="$run/home/.cache" TMPDIR="$run/tmp" ZORVI_SIGNIN_DIR="$run/signin" \
  timeout 60 dbus-run-session --config-file="$run/bus.conf" -- \
  "$binary" --zorvi-signin-state >"$run/stdout" 2>"$run/stderr"
rc=$?
out=$(cat "$run/stdout")
# No keyring is reachable, so the only true answer is "signed out".
if ((rc != 0)) || [[ $out != "shared sign-in: signed out" ]]; then
  fail "'$program --zorvi-signin-state' without a display exited $rc, printed '$out'; stderr:"$'\n'"$(head -c 2000 "$run/stderr")"
fi

if ((failures)); then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"
