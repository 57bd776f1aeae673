#!/usr/bin/env bash
# Runs duzere-cli over hostile inputs, each run bounded by timeout and by an
# address-space limit, as a hostile tester would. A case fails on a hang, a
# crash, a sanitizer report, an unexpected exit status, a stray file beside
# the output, a previous PDF lost by a run that wrote none, or a valid image
# that did not become a page.
#
#   run-hostile.sh DUZERE_CLI MAKE_LARGE_PNG E2E_FIXTURES WORK_FOLDER [--sanitized]
#                  [--group NAME]
#
# --group NAME: only the cases of that group (damaged, jpeg-limits, memory,
# fifos, signals, full-disk, concurrent-runs, names, permissions), on the
# fixtures that make-fixtures.sh already made in WORK_FOLDER/fixtures, so that
# the groups run side by side on one set. Without it every group runs, on
# fixtures made first. Exits 77 when the group's cases cannot run here.
# --sanitized: the program is built with the sanitizers, whose shadow memory
# takes more address space than any limit leaves. Each allocation is limited
# instead, and fails as it would at the limit; the cases about the address
# space itself (threads that cannot start, too little memory) are left to the
# normal build.
set -uo pipefail
cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
make_large_png=$2
e2e_fixtures=$3
work=$4
sanitized=0
group=""
shift 4
while [ $# -gt 0 ]; do
    case $1 in
    --sanitized) sanitized=1 ;;
    "") ;; # what ctest passes for --sanitized in the normal build
    --group)
        group=$2
        shift
        ;;
    *)
        echo "hostile: unknown option $1"
        exit 2
        ;;
    esac
    shift
done
case ${group:-all} in
all | damaged | jpeg-limits | memory | fifos | signals | full-disk | concurrent-runs | names | \
    permissions) ;;
*)
    echo "hostile: no group $group"
    exit 2
    ;;
esac
mkdir -p "$work"
work=$(cd "$work" && pwd)
fixtures=$work/fixtures

if [ -z "$group" ]; then
    bash "$here/make-fixtures.sh" "$fixtures" "$make_large_png" "$e2e_fixtures" || {
        echo "hostile: the fixtures could not be made"
        exit 1
    }
elif [ ! -f "$fixtures/quad.png" ]; then
    echo "hostile: no fixtures in $fixtures (make-fixtures.sh makes them)"
    exit 1
fi
f=$fixtures

# Whether the cases of group NAME are to run.
in_group() {
    [ -z "$group" ] || [ "$group" = "$1" ]
}

# Runs see an empty home: the command line must not write settings anywhere.
# One home for each group, since the groups may run at once.
export HOME=$work/home-${group:-all} XDG_CONFIG_HOME=$work/home-${group:-all}/.config
rm -rf "$HOME"
mkdir -p "$HOME"

passed=0
failed=0
limit=4000000000 # bytes of address space, as the hostile tester gave
prefix=()        # runs the program as someone else
stop_after=""    # seconds after which the run is interrupted
stop_signal=INT  # and the signal that interrupts it
light=0          # 1: check the PDF's structure only, for pages too large to decode quickly

fail() {
    echo "FAIL $name: $*"
    tail -n 5 "$case_dir/stderr" 2>/dev/null | sed 's/^/    /'
    ok=0
}

# Whether any of the files holds a report of a sanitizer, whatever the exit
# status that came with it.
sanitizer_report() {
    grep -qE '^==[0-9]+==ERROR: |^SUMMARY: [A-Za-z]*Sanitizer|: runtime error: ' "$@" 2>/dev/null
}

# case NAME EXIT PAGES [VALID...] -- ARGUMENTS...
# PAGES is the page count of a written PDF; each VALID is the name of an
# input that must have become a page.
case_() {
    name=$1 expected=$2 pages=$3
    shift 3
    local valid=()
    while [ "$1" != "--" ]; do
        valid+=("$1")
        shift
    done
    shift
    case_dir=$work/cases/$name
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    chmod 777 "$case_dir"
    local previous="a previous PDF of $name"
    printf '%s' "$previous" > "$case_dir/out.pdf"
    chmod 666 "$case_dir/out.pdf"

    local started=$SECONDS
    local runner=(timeout -k 5 60)
    # The limit: of the address space, or under the sanitizers of each
    # allocation, which then fails instead of ending the program with a report.
    local limiter=(prlimit --as="$limit")
    if [ $sanitized -eq 1 ]; then
        limiter=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=$((limit / 1048576))")
    fi
    if [ -n "$stop_after" ]; then
        # --foreground: the signal goes to the program once, not again to its group.
        runner=(timeout --foreground --preserve-status -k 10 -s "$stop_signal" "$stop_after")
    fi
    (cd "$case_dir" && "${runner[@]}" "${limiter[@]}" "${prefix[@]}" \
        "$cli" -f "$@" -o "$case_dir/out.pdf" > "$case_dir/stdout" 2> "$case_dir/stderr")
    local status=$?
    ok=1
    if sanitizer_report "$case_dir/stderr"; then
        fail "a sanitizer report, status $status:" \
            "$(grep -m 1 -E '^==[0-9]+==ERROR: |: runtime error: ' "$case_dir/stderr")"
    elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
        fail "hung (status $status)"
    elif [ $status -ge 128 ] && [ $status -ne 130 ]; then
        fail "crashed (status $status)"
    elif [ $status -ne "$expected" ]; then
        fail "exit status $status, expected $expected"
    fi
    if [ $status -eq 0 ] || [ $status -eq 3 ]; then
        local count
        count=$(qpdf --show-npages "$case_dir/out.pdf" 2>/dev/null)
        # qpdf --check decodes every image, which takes seconds for the large
        # ones (and minutes for a JPEG that claims 60000 x 60000 pixels).
        if [ $light -eq 0 ] && ! qpdf --check "$case_dir/out.pdf" > /dev/null 2>&1; then
            fail "the PDF does not pass qpdf --check"
        elif [ "$count" != "$pages" ]; then
            fail "$count pages, expected $pages"
        fi
        for input in "${valid[@]}"; do
            grep -q "^\[OK\] Page [0-9,.]*: .*/$input (" "$case_dir/out.pdf.log" ||
                fail "the valid image $input was refused"
        done
    elif [ "$(cat "$case_dir/out.pdf" 2>/dev/null)" != "$previous" ]; then
        fail "the previous PDF was lost"
    fi
    local stray
    stray=$(cd "$case_dir" && find . -mindepth 1 ! -name out.pdf ! -name out.pdf.log \
        ! -name stdout ! -name stderr)
    [ -z "$stray" ] || fail "stray files: $stray"
    echo "$name: status $status, $((SECONDS - started)) s"
    if [ $ok -eq 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
}

probe_off=(--set Preprocessing=0)
storing=(--set JpgNoRecompression=1)

# Damaged files and bombs are skipped by name, probed or not; the valid image
# beside them is a page.
if in_group damaged; then
    damaged=("$f"/cut.* "$f"/junk.* "$f/empty.jpg" "$f/text.png" "$f/lowest.bmp")
    bombs=("$f"/bomb.*)
    case_ damaged-probed 3 1 quad.png -- "${damaged[@]}" "$f/quad.png"
    case_ damaged-unprobed 3 1 quad.png -- "${probe_off[@]}" "${damaged[@]}" "$f/quad.png"
    case_ bombs-probed 3 1 quad.png -- "${bombs[@]}" "$f/quad.png"
    case_ bombs-unprobed 3 1 quad.png -- "${probe_off[@]}" "${bombs[@]}" "$f/quad.png"
    light=1
    case_ bomb-jpeg-stored 0 2 bomb.jpg quad.png -- "${probe_off[@]}" "${storing[@]}" \
        "$f/bomb.jpg" "$f/quad.png"
    light=0
    case_ nothing-usable 1 0 -- "${bombs[@]}" "${damaged[@]}"
    case_ every-format 0 6 quad.png quad.jpg quad.bmp quad.gif quad.tif topdown.bmp -- \
        "$f"/quad.* "$f/topdown.bmp"
    case_ top-down-bmp-unprobed 0 1 topdown.bmp -- "${probe_off[@]}" "$f/topdown.bmp"

    # Photos cut short, decoded row by row into the encoder until their data ends.
    case_ cut-photos-unprobed 3 1 quad.png -- "${probe_off[@]}" "$f"/photo-cut-*.jpg "$f/quad.png"

    # JPEGs passed through unchanged must be whole; damage inside may pass.
    case_ stored-cut-jpeg 3 2 inside.jpg quad.jpg -- "${probe_off[@]}" "${storing[@]}" \
        "$f/cut.jpg" "$f/inside.jpg" "$f/quad.jpg"
fi

# Too large for a JPEG: stored losslessly.
if in_group jpeg-limits; then
    case_ jpeg-side-limit 0 3 line.png tall.png wide.png -- "${probe_off[@]}" \
        "$f/line.png" "$f/tall.png" "$f/wide.png"
    case_ jpeg-side-limit-probed 0 2 line.png wide.png -- "$f/line.png" "$f/wide.png"
fi

# Memory: large images under tight limits, and threads that cannot start.
if in_group memory; then
    if [ $sanitized -eq 0 ]; then
        light=1
        limit=1500000000
        case_ big-tight-unprobed 0 1 big196.png -- "${probe_off[@]}" "$f/big196.png"
        case_ big-tight-probed 0 1 big196.png -- "$f/big196.png"
        limit=4000000000
        case_ four-large-probed 0 4 p1.png p2.png p3.png p4.png -- "$f/four"
        light=0
        limit=800000000
        case_ too-little-memory-unprobed 1 0 -- "${probe_off[@]}" "$f/big196.png" "$f/quad.png"
        case_ too-little-memory-probed 3 1 quad.png -- "$f/big196.png" "$f/quad.png"
        limit=4000000000
        prefix=(prlimit --stack=3990000000)
        case_ no-threads 0 2 quad.png quad.jpg -- "$f/quad.png" "$f/quad.jpg"
        prefix=()
    else
        echo "hostile: sanitized, the cases of tight address space are left to the normal build"
    fi
fi

# FIFOs are skipped by name without waiting for a writer.
if in_group fifos; then
    case_ fifo-probed 3 1 quad.png -- "$f/fifo.png" "$f/quad.png"
    case_ fifo-unprobed 3 1 quad.png -- "${probe_off[@]}" "$f/fifo.png" "$f/quad.png"
fi

# The first interrupt ends the run within a second, even inside a long page.
if in_group signals; then
    stop_after=1
    case_ interrupted 130 0 -- "${probe_off[@]}" "$f/big196.png"
    stop_after=""

    # Termination and hang-up stop the run as the interrupt does.
    stop_after=1
    for stop_signal in TERM HUP; do
        case_ "stopped-by-$stop_signal" 130 0 -- "${probe_off[@]}" "$f/big196.png"
    done
    stop_signal=INT
    stop_after=""
fi

# A full disk, as a file-size limit: the save fails and says so, nothing is
# left half written, and the previous PDF stays.
if in_group full-disk; then
    prefix=(prlimit --fsize=4000)
    case_ file-size-limit 1 0 -- "$f"/quad.* "$f/topdown.bmp"
    prefix=()
fi

# Two runs writing one new output at once, without -f: one writes it, the
# other fails and leaves it, and the log beside it is the writer's.
if in_group concurrent-runs; then
    (
        name=concurrent-runs
        case_dir=$work/cases/$name
        rm -rf "$case_dir"
        mkdir -p "$case_dir"
        (cd "$case_dir" && timeout 60 "$cli" -o out.pdf "$f"/quad.* > one.out 2> one.err) &
        first=$!
        (cd "$case_dir" && timeout 60 "$cli" -o out.pdf "$f"/quad.* > two.out 2> two.err) &
        second=$!
        wait $first
        one=$?
        wait $second
        two=$?
        stray=$(cd "$case_dir" && find . -mindepth 1 ! -name out.pdf ! -name out.pdf.log \
            ! -name '*.out' ! -name '*.err')
        pages=$(qpdf --show-npages "$case_dir/out.pdf" 2>/dev/null)
        if [ $((one == 0 ? 1 : 0)) -eq $((two == 0 ? 1 : 0)) ] || [ "$pages" != 5 ] ||
            [ -n "$stray" ] || ! grep -q "out.pdf" "$case_dir/out.pdf.log" ||
            sanitizer_report "$case_dir/one.err" "$case_dir/two.err"; then
            report=$(sanitizer_report "$case_dir/one.err" "$case_dir/two.err" &&
                echo ", a sanitizer report")
            echo "FAIL $name: exit statuses $one and $two, $pages pages, stray: $stray$report"
            exit 1
        fi
        echo "$name: statuses $one and $two"
    ) && passed=$((passed + 1)) || failed=$((failed + 1))
fi

# Names.
if in_group names; then
    case_ undecodable-input 3 1 quad.png -- "$f/$(printf 'bad\xff.jpg')" "$f/quad.png"
    (
        name=undecodable-output
        case_dir=$work/cases/$name
        rm -rf "$case_dir"
        mkdir -p "$case_dir"
        status=0
        (cd "$case_dir" && timeout 60 "$cli" -o "$(printf 'bad\xfe.pdf')" "$f/quad.png" \
            > stdout 2> stderr) || status=$?
        written=$(cd "$case_dir" && find . -mindepth 1 ! -name stdout ! -name stderr)
        if [ $status -ne 2 ] || [ -n "$written" ] || sanitizer_report "$case_dir/stderr"; then
            echo "FAIL $name: exit status $status, files: $written"
            tail -n 5 "$case_dir/stderr" | sed 's/^/    /'
            exit 1
        fi
    ) && passed=$((passed + 1)) || failed=$((failed + 1))
    case_ backslash-name 0 1 'back\\slash.png' -- "$f/back\\slash.png"
    case_ nested-folders 0 1 quad.png -- --set EnableSubFolders=1 "$f/nested"
fi

# Permissions, as a user without privileges (the tests may run as root). That
# user must reach the work folder, which a build below a private folder (one
# made by mktemp -d, say) does not let it.
if in_group permissions; then
    chmod -R a+rX "$work" 2> /dev/null
    if command -v setpriv > /dev/null && [ "$(id -u)" -eq 0 ] &&
        setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" --version > /dev/null 2>&1 &&
        setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$f/quad.png" 2> /dev/null; then
        chmod 000 "$f/locked.ini" "$f/album/locked"
        prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        case_ unreadable-settings 2 0 -- --settings "$f/locked.ini" "$f/quad.png"
        case_ unreadable-folder 3 1 a.png -- --set EnableSubFolders=1 "$f/album"
        grep -q "album/locked: folder cannot be read" "$work/cases/unreadable-folder/stderr" || {
            echo "FAIL unreadable-folder: the folder is not named"
            failed=$((failed + 1))
        }
        prefix=()
    else
        echo "hostile: no unprivileged user that reaches $work; the permission cases are left out"
        [ -z "$group" ] || exit 77
    fi
fi

echo "hostile inputs: $passed passed, $failed failed"
[ $failed -eq 0 ]
