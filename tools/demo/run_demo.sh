#!/usr/bin/env bash
# Plays tools/demo/demo.chat against the bot: chatsim echoes both sides of the
# session, the bot runs in a scratch directory (demo-run/ under the repository
# root, wiped first) until chatsim has finished its script.
#
#   tools/demo/run_demo.sh PATH/TO/channelbot PATH/TO/chatsim
#
# Builds nothing. Stops only the processes it started. Exit status 0 when the
# session went as scripted, 1 when chatsim reported a failed check, 2 when the
# demo could not be started.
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

rm -rf "$run"
mkdir -p "$run"
cp "$here/demo.chat" "$run/demo.chat"

sim_pid=""
bot_pid=""
stop_started() {
    # Only the two processes this script started, by their ids.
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

echo "== chatsim plays demo.chat; << server to bot, >> bot to server"
"$sim" --script "$run/demo.chat" --port-file "$run/port.txt" --record "$run/bot-sent.bin" \
    --echo --timeout 90 &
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

(cd "$run" && exec "$bot" < /dev/null > "$run/console.txt" 2>&1) &
bot_pid=$!

wait "$sim_pid"
sim_status=$?
sim_pid=""
stop_started
bot_pid=""

echo
echo "== summary"
case $sim_status in
    0) echo "chatsim: every scripted check met" ;;
    1) echo "chatsim: some scripted checks FAILED (see above)" ;;
    3) echo "chatsim: the run's time-out was reached" ;;
    *) echo "chatsim: ended with status $sim_status" ;;
esac
lines_sent=$(tr -cd '\n' < "$run/bot-sent.bin" | wc -c)
echo "the bot sent $lines_sent lines ($(wc -c < "$run/bot-sent.bin") bytes) to the server"
echo "the bot's console (last 15 lines; control bytes shown as ^X):"
tail -n 15 "$run/console.txt" | cat -v | sed 's/^/    /'
echo "files in $run: $(cd "$run" && ls | tr '\n' ' ')"

[ "$sim_status" -eq 0 ] && exit 0
exit 1
