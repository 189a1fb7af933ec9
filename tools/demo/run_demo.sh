#!/usr/bin/env bash
# Plays tools/demo/demo.chat against the bot: chatsim is the server and echoes
# both sides of the session (<< server to bot, >> bot to server); the bot runs
# in a scratch directory (demo-run/ under the repository root, wiped first)
# with database.seed and mail.seed as its data files. The bot runs twice: until
# its owner whispers shutdown, then again with TIMEKICK 1 for the last scene.
#
#   tools/demo/run_demo.sh PATH/TO/channelbot PATH/TO/chatsim
#
# With libfaketime installed (the faketime package) the bot's clock, pauses
# and waits run DEMO_SPEED times faster (default 4; DEMO_SPEED=1 for real
# time, which takes about four minutes). Builds nothing. Stops only the
# processes it started. Exit status 0 when chatsim met every scripted check
# and both runs of the bot ended with status 0; 1 otherwise; 2 when the demo
# could not be started.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 CHANNELBOT_BINARY CHATSIM_BINARY" >&2
    exit 2
fi
for binary in "$1" "$2"; do
    if [ ! -x "$binary" ]; then
        echo "run_demo: not an executable: $binary (build the channelbot and chatsim targets)" >&2
        exit 2
    fi
done
bot=$(realpath "$1")
sim=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
run="$root/demo-run"
speed=${DEMO_SPEED:-4}
case $speed in
    ''|*[!0-9]*|0) echo "run_demo: DEMO_SPEED must be a whole number from 1" >&2; exit 2 ;;
esac

rm -rf "$run"
mkdir -p "$run"
cp "$here/demo.chat" "$run/demo.chat"

# The data files' time stamps count 100 ns steps since 1601 (UTC); the seeds
# give ages in seconds (@AGO:N@), so that "seen" and botmail ages read the
# same on every run.
now=$(date +%s)
stamp() {
    local t=$(( ($1 + 11644473600) * 10000000 ))
    printf '%08X %08X' $(( (t >> 32) & 0xFFFFFFFF )) $(( t & 0xFFFFFFFF ))
}
seed() {
    local line age
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in '#'*|'') continue ;; esac
        while [[ $line =~ @AGO:([0-9]+)@ ]]; do
            age=${BASH_REMATCH[1]}
            line=${line/"@AGO:$age@"/$(stamp $((now - age)))}
        done
        printf '%s\n' "$line"
    done < "$1" > "$2"
}
seed "$here/database.seed" "$run/database.txt"
seed "$here/mail.seed" "$run/mail.txt"

# libfaketime straight into the bot (not through the faketime program, which
# would stand between this script and the bot's process id).
bot_env=()
faketime_lib=""
if [ "$speed" -ne 1 ]; then
    for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
                     /usr/local/lib/faketime/libfaketime.so.1; do
        if [ -f "$candidate" ]; then faketime_lib=$candidate; break; fi
    done
    if [ -n "$faketime_lib" ]; then
        bot_env=(LD_PRELOAD="$faketime_lib" FAKETIME="+0 x$speed")
    else
        echo "run_demo: libfaketime not found (apt-get install faketime): real time, some minutes"
        speed=1
    fi
fi

sim_pid=""
bot_pid=""
stop_started() {
    # Only the processes this script started, by their ids.
    if [ -n "$bot_pid" ] && kill -0 "$bot_pid" 2>/dev/null; then
        kill -KILL "$bot_pid" 2>/dev/null
        wait "$bot_pid" 2>/dev/null
    fi
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
}
trap stop_started EXIT
trap 'exit 130' INT TERM

start_bot() {
    (cd "$run" && exec env "${bot_env[@]}" "$bot" < /dev/null >> "$run/console.txt" 2>&1) &
    bot_pid=$!
}

# Waits until the bot has ended (its status in bot_status) or, should chatsim
# finish first, gives the bot a moment and then stops it ("killed").
sim_status=""
wait_bot() {
    while kill -0 "$bot_pid" 2>/dev/null; do
        if [ -z "$sim_status" ] && ! kill -0 "$sim_pid" 2>/dev/null; then
            wait "$sim_pid"
            sim_status=$?
            for _ in $(seq 50); do
                kill -0 "$bot_pid" 2>/dev/null || break
                sleep 0.1
            done
            if kill -0 "$bot_pid" 2>/dev/null; then
                kill -KILL "$bot_pid" 2>/dev/null
                wait "$bot_pid" 2>/dev/null
                bot_pid=""
                bot_status="killed"
                return
            fi
        fi
        sleep 0.1
    done
    wait "$bot_pid"
    bot_status=$?
    bot_pid=""
}

echo "== chatsim plays demo.chat; << server to bot, >> bot to server, -- chatsim's notes"
if [ "$speed" -ne 1 ]; then
    echo "== the bot runs $speed times faster than real time (DEMO_SPEED)"
fi
"$sim" --script "$run/demo.chat" --port-file "$run/port.txt" --record "$run/bot-sent.bin" \
    --echo --brief --timeout 900 &
sim_pid=$!

for _ in $(seq 100); do
    [ -s "$run/port.txt" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "run_demo: chatsim ended before listening" >&2
        exit 2
    fi
    sleep 0.1
done
if [ ! -s "$run/port.txt" ]; then
    echo "run_demo: chatsim did not start listening" >&2
    exit 2
fi
port=$(cat "$run/port.txt")
sed "s/^PORT .*/PORT $port/" "$here/config.txt" > "$run/config.txt"

started=$(date +%s)
start_bot
wait_bot
first_status=$bot_status
second_status="not started"
if [ "$first_status" = 0 ] && [ -z "$sim_status" ]; then
    echo "== DemoBot ended with status 0; the owner sets TIMEKICK 1 in config.txt and restarts it"
    echo "TIMEKICK 1" >> "$run/config.txt"
    start_bot
    wait_bot
    second_status=$bot_status
fi
if [ -z "$sim_status" ]; then
    if [ "$second_status" = "not started" ]; then
        # The rest of the script waits for a second run that will not come.
        kill -TERM "$sim_pid" 2>/dev/null
    fi
    wait "$sim_pid"
    sim_status=$?
fi
sim_pid=""
stop_started
took=$(( $(date +%s) - started ))

echo
echo "== summary"
case $sim_status in
    0) echo "chatsim: every scripted check met" ;;
    1) echo "chatsim: some scripted checks FAILED (see the chatsim: lines above)" ;;
    3) echo "chatsim: the run's time-out was reached" ;;
    4) echo "chatsim: stopped, as the bot's first run did not end as scripted" ;;
    *) echo "chatsim: ended with status $sim_status" ;;
esac
echo "DemoBot: first run ended with status $first_status," \
     "second run (TIMEKICK 1) with status $second_status"
lines_sent=$(tr -cd '\n' < "$run/bot-sent.bin" | wc -c)
echo "DemoBot sent $lines_sent lines ($(wc -c < "$run/bot-sent.bin") bytes) in ${took} s"
echo "DemoBot's console (what it printed, bans and joins included): $run/console.txt"
echo "database.txt as DemoBot left it:"
sed 's/^/    /' "$run/database.txt"
# The channel's story as a page, the way an owner publishes it.
if "$bot" -C "$run" --page "$run/channel.html" 2>"$run/page-notes.txt"; then
    echo "The page of the channel's story: $run/channel.html (open it in a browser)"
else
    echo "Couldn't write the page of the channel's story; see $run/page-notes.txt"
fi
echo "files in $run: $(cd "$run" && ls | tr '\n' ' ')"

if [ "$sim_status" = 0 ] && [ "$first_status" = 0 ] && [ "$second_status" = 0 ]; then
    echo "demo: PASSED"
    exit 0
fi
echo "demo: FAILED"
exit 1
