#!/usr/bin/env bash
# The dialogue on /dev/mem under a real Linux kernel. Virtual machines (no KVM, serial console,
# no display) boot a distribution kernel with an initramfs that holds only busybox and the
# static fdpt, in several disk setups. Inside, the guest runs the dialogue and the listing on
# /dev/mem; from outside, the QEMU monitor saves the guest's first MiB and the same binary runs
# on that image. Each guest transcript must equal its host twin byte for byte.
#
# usage: run.sh FDPT_STATIC WORK_DIR [KERNEL]   (KERNEL: default WORK_DIR/kernel/vmlinuz)
# Exit status 0 when every check passed, 1 when one failed, 77 (skipped) when something it
# needs is missing, unless FDPT_VM_REQUIRED is set.
set -uo pipefail

fdpt=$(realpath "$1")
work=$(realpath -m "$2")
kernel=$(realpath -m "${3:-$work/kernel/vmlinuz}")
here=$(cd "$(dirname "$0")" && pwd)
started=$SECONDS

# --- What it needs -------------------------------------------------------------------------
isStatic() { [ -x "$1" ] && ! ldd "$1" >/dev/null 2>&1; }
busybox=$(command -v busybox || true)
packages=()
command -v qemu-system-x86_64 >/dev/null || packages+=(qemu-system-x86)
{ [ -n "$busybox" ] && isStatic "$busybox"; } || packages+=(busybox-static)
needs=()
[ ${#packages[@]} -eq 0 ] || needs+=("apt-get install ${packages[*]}")
[ -s "$kernel" ] || needs+=("a kernel at $kernel: $here/fetch_kernel.sh $work (.ci/run does all this)")
isStatic "$fdpt" || needs+=("a statically linked fdpt, not $fdpt")
if [ ${#needs[@]} -gt 0 ]; then
  # Where the test must run (.ci/run sets FDPT_VM_REQUIRED), what it lacks is a failure.
  if [ -n "${FDPT_VM_REQUIRED:-}" ]; then echo "vm: FAILED: cannot run; it needs:"; else echo "vm: skipped; it needs:"; fi
  printf '  %s\n' "${needs[@]}"
  [ -z "${FDPT_VM_REQUIRED:-}" ] || exit 1
  exit 77
fi

# --- The guest -----------------------------------------------------------------------------
# Each case: a name and the answers as a printf format. Every case answers every pause, so
# each run comes to its normal end.
enters() { local n=$1 text=; while [ "$n" -gt 0 ]; do text+='\n'; n=$((n - 1)); done; echo "$text"; }
cases="at-drive-0 Y\n0\n1\n$(enters 15)
at-drive-1 Y\n1\n1\n$(enters 15)
xt N\n$(enters 5)"

root=$work/run/root
rm -rf "$work/run" && mkdir -p "$root"/{bin,dev,etc,proc} || exit 1
# The guest holds the packed and the unpacked initramfs in its 128 MiB at once: the program goes
# in without its debugging information, which is most of its size and of no use there.
cp "$busybox" "$root/bin/busybox" && strip --strip-debug -o "$root/bin/fdpt" "$fdpt" || exit 1
echo "$cases" > "$root/cases"
echo 'nobody:x:65534:65534:nobody:/:/bin/sh' > "$root/etc/passwd"
cat > "$root/init" <<'EOF'
#!/bin/busybox sh
# Runs each case on /dev/mem, then the refusals, then sends the results on the second serial
# port between markers and waits to be stopped from outside.
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mkdir -p /out
while read -r name answers; do
  printf "$answers" | timeout 30 fdpt --stream --memory /dev/mem >/out/$name.out 2>/out/$name.err
  echo $? >/out/$name.status
done </cases
# The listing reads the same memory without a dialogue: as text, and as JSON.
listing() {
  name=$1
  shift
  timeout 30 fdpt "$@" --memory /dev/mem </dev/null >/out/$name.out 2>/out/$name.err
  echo $? >/out/$name.status
}
listing list-text --list
listing list-json --json
refused() {
  name=$1
  shift
  timeout 30 "$@" </dev/null >/out/$name.out 2>/out/$name.err
  echo $? >/out/$name.status
}
refused as-a-user su -s /bin/sh nobody -c 'fdpt --stream --memory /dev/mem'
refused without-rawio unshare -U -r fdpt --stream --memory /dev/mem
{
  echo "=== BEGIN"
  tar -cf - -C /out . | base64
  echo "=== END"
} >/dev/ttyS1
sleep 600
poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) > "$work/run/initramfs.cpio" || exit 1

# --- One setup: boot, wait for the results, save the memory, stop --------------------------
bootLimit=120
quoted() { local text=${1//\\/\\\\}; echo "\"${text//\"/\\\"}\""; }

# Arguments: the setup's name, then the geometry of each IDE disk as CYLINDERSxHEADSxSECTORS.
runSetup() {
  local name=$1 dir=$work/run/$1 disks=() unit=0 geometry
  shift
  mkdir -p "$dir"
  for geometry in "$@"; do
    local cylinders heads sectors
    IFS=x read -r cylinders heads sectors <<<"$geometry"
    truncate -s $((cylinders * heads * sectors * 512)) "$dir/disk$unit.img"
    disks+=(-drive "file=$dir/disk$unit.img,if=none,id=disk$unit,format=raw"
      -device "ide-hd,drive=disk$unit,bus=ide.0,unit=$unit,cyls=$cylinders,heads=$heads,secs=$sectors")
    unit=$((unit + 1))
  done
  local monitor=$dir/monitor.fifo
  mkfifo "$monitor"
  # Held open both ways, so that neither QEMU's open nor a write of ours can block.
  local to
  exec {to}<>"$monitor"
  : >"$dir/data.log"
  local start=$SECONDS
  timeout -k 5 $((bootLimit + 30)) qemu-system-x86_64 -nodefaults -machine pc,accel=tcg -m 128 \
    -smp 1 -display none -no-reboot -kernel "$kernel" -initrd "$work/run/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" \
    -serial "file:$dir/console.log" -serial "file:$dir/data.log" -monitor stdio "${disks[@]}" \
    <"$monitor" >"$dir/monitor.log" 2>"$dir/qemu.err" &
  local qemu=$!
  echo "$qemu" >"$dir/qemu.pid"
  while ! grep -q '^=== END' "$dir/data.log"; do
    if ! kill -0 "$qemu" 2>/dev/null; then
      endSetup "$dir" "$qemu" "QEMU ended before the guest sent its results"
      return
    fi
    if [ $((SECONDS - start)) -ge $bootLimit ]; then
      kill "$qemu" 2>/dev/null
      endSetup "$dir" "$qemu" "no results from the guest within ${bootLimit}s"
      return
    fi
    sleep 0.2
  done
  echo "$((SECONDS - start))" >"$dir/seconds"
  printf '%s\n' stop "pmemsave 0 0x100000 $(quoted "$dir/memory.bin")" quit >&$to
  endSetup "$dir" "$qemu"
  exec {to}>&-
  if [ "$(stat -c %s "$dir/memory.bin" 2>/dev/null)" != 1048576 ]; then
    echo "the monitor saved no 1 MiB of memory (see $dir/monitor.log)" >"$dir/failure"
  elif ! sed -n '/^=== BEGIN/,/^=== END/p' "$dir/data.log" | tr -d '\r' | sed '1d;$d' | base64 -d |
    { mkdir -p "$dir/guest" && tar -x -C "$dir/guest"; }; then
    echo "the guest's results could not be unpacked (see $dir/data.log)" >"$dir/failure"
  fi
}

# Waits for QEMU to end (its timeout ends it at the latest), noting why the setup failed, if it did.
endSetup() {
  wait "$2"
  rm -f "$1/qemu.pid"
  [ -z "${3:-}" ] || echo "$3 (see $1)" >"$1/failure"
}

# A QEMU still running when the script is stopped is stopped with it.
stopQemus() {
  local pidFile
  for pidFile in "$work"/run/*/qemu.pid; do [ -f "$pidFile" ] && kill "$(cat "$pidFile")" 2>/dev/null; done
}
trap stopQemus EXIT

runSetup one-disk 306x4x17 &
runSetup two-disks 306x4x17 615x6x17 &
runSetup no-disk &
wait

# --- The checks ----------------------------------------------------------------------------
passed=0 failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }

# The dump of a case: 14 entries of 16 bytes for the AT (answer 1: no step back), 4 for the
# XT, from the address on the location line. Bytes past the first MiB lie in RAM the kernel
# refuses both ways: the guest reads them as FFh, as the host does past the end of the image,
# and says so once.
expectedNote() {
  local transcript=$1 entries=4 segment offset
  case $2 in at-*) entries=14 ;; esac
  read -r segment offset < <(sed -n 's/^THE DRIVE DESCRIPTOR TABLE IS AT \([0-9A-F]*\):\([0-9A-F]*\)$/\1 \2/p' "$transcript")
  [ -n "$segment" ] || return
  local last=$((0x$segment * 16 + 0x$offset + entries * 16 - 1))
  [ $last -ge $((0x100000)) ] || return
  printf 'fdpt: /dev/mem: could not read linear 100000h-%Xh (mapping: Operation not permitted; reading: Operation not permitted); those bytes read FFh\n' $((last | 0xFFF))
}

# QEMU's BIOS keeps each drive's entry alone, in no table of types, and a run says so before
# the dialogue: the same note in the guest as on the host, but for the file it names.
vectorNote() {
  local image
  image=$(printf '%s' "$1/memory.bin" | sed 's/[][\\.*^$|]/\\&/g')
  sed "s|^fdpt: $image: |fdpt: /dev/mem: |" "$2"
}

checkCase() {
  local setup=$1 name=$2 answers=$3 dir=$work/run/$1
  local guest=$dir/guest/$name host=$dir/host/$name
  mkdir -p "$dir/host"
  printf "$answers" | timeout 30 "$fdpt" --stream --memory "$dir/memory.bin" >"$host.out" 2>"$host.err"
  echo $? >"$host.status"
  if ! cmp -s "$guest.out" "$host.out"; then
    fail "$setup/$name: the guest's transcript differs from the host's"
    diff "$guest.out" "$host.out" | head -20
  elif ! cmp -s "$guest.status" "$host.status" || [ "$(cat "$host.status")" != 0 ]; then
    fail "$setup/$name: exit status $(cat "$guest.status") in the guest, $(cat "$host.status") on the host"
  elif [ "$(grep -vc 'in no drive type table found' "$host.err")" != 0 ] ||
    [ "$(cat "$guest.err")" != "$(vectorNote "$dir" "$host.err"; expectedNote "$host.out" "$name")" ]; then
    fail "$setup/$name: stderr in the guest '$(cat "$guest.err")', expected '$(vectorNote "$dir" "$host.err"; expectedNote "$host.out" "$name")'; on the host '$(cat "$host.err")'"
  else
    pass "$setup/$name ($(wc -l <"$host.out") lines, $(expectedNote "$host.out" "$name" | wc -l) note)"
  fi
}

# A listing: the same bytes in the guest and on the host, but for the file name it names as its
# source; status 0, and no note (everything it reads lies below 1 MiB).
checkListing() {
  local setup=$1 name=$2 dir=$work/run/$1
  local guest=$dir/guest/$name host=$dir/host/$name
  shift 2
  mkdir -p "$dir/host"
  timeout 30 "$fdpt" "$@" --memory "$dir/memory.bin" </dev/null >"$host.named" 2>"$host.err"
  echo $? >"$host.status"
  local image
  image=$(printf '%s' "$dir/memory.bin" | sed 's/[][\\.*^$|]/\\&/g')
  sed "s|$image|/dev/mem|" "$host.named" >"$host.out"
  if ! cmp -s "$guest.out" "$host.out"; then
    fail "$setup/$name: the guest's listing differs from the host's"
    diff "$guest.out" "$host.out" | head -20
  elif [ "$(cat "$guest.status")" != 0 ] || [ "$(cat "$host.status")" != 0 ]; then
    fail "$setup/$name: exit status $(cat "$guest.status") in the guest, $(cat "$host.status") on the host"
  elif [ -s "$guest.err" ] || [ -s "$host.err" ]; then
    fail "$setup/$name: stderr in the guest '$(cat "$guest.err")', on the host '$(cat "$host.err")'"
  else
    pass "$setup/$name ($(wc -c <"$host.out") bytes)"
  fi
}

checkRefusal() {
  local setup=$1 name=$2 message=$3 guest=$work/run/$1/guest/$2
  if [ "$(cat "$guest.status")" = 1 ] && [ ! -s "$guest.out" ] && [ "$(cat "$guest.err")" = "$message" ]; then
    pass "$setup/$name: $message"
  else
    fail "$setup/$name: status $(cat "$guest.status"), stderr '$(cat "$guest.err")'"
  fi
}

# The tables the BIOS built from the disks' geometry, seen through the report.
checkGeometry() {
  local setup=$1 name=$2 geometry=$3 transcript=$work/run/$1/guest/$2.out
  if grep -qF "$geometry" "$transcript"; then pass "$setup/$name shows $geometry"; else fail "$setup/$name does not show '$geometry'"; fi
}

# The report also stays in WORK_DIR/run/report, for a log that shows only the test's status.
checkAll() {
  for setup in one-disk two-disks no-disk; do
    dir=$work/run/$setup
    if [ -s "$dir/failure" ]; then
      fail "$setup: $(cat "$dir/failure")"
      tail -n 5 "$dir/console.log" "$dir/qemu.err" 2>/dev/null
      continue
    fi
    echo "$setup: the guest's results after $(cat "$dir/seconds") s"
    while read -r name answers; do checkCase "$setup" "$name" "$answers"; done <<<"$cases"
    checkListing "$setup" list-text --list
    checkListing "$setup" list-json --json
    checkRefusal "$setup" as-a-user "fdpt: /dev/mem: Permission denied"
    checkRefusal "$setup" without-rawio "fdpt: /dev/mem: Operation not permitted"
    case $setup in
      one-disk)
        checkGeometry "$setup" at-drive-0 " 306  CYLINDERS  4  HEADS"
        checkGeometry "$setup" list-text "306 cylinders, 4 heads"
        ;;
      two-disks)
        checkGeometry "$setup" at-drive-0 " 306  CYLINDERS  4  HEADS"
        checkGeometry "$setup" at-drive-1 " 615  CYLINDERS  6  HEADS"
        ;;
    esac
  done

  echo "vm: $((SECONDS - started)) s in all"
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
}
checkAll | tee "$work/run/report"
exit "${PIPESTATUS[0]}"
