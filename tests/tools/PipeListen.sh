#!/bin/sh
# zelmfx pipe-listen decodes the frames written into its FIFO, also when a
# writer comes and goes between them.
# Usage: PipeListen.sh ZELMFX DIR
set -eu
ZELMFX="$1"
DIR="$2"
rm -rf "$DIR"
mkdir -p "$DIR"
"$ZELMFX" pipe-listen "$DIR/pipe" --count 3 >"$DIR/out" 2>&1 &
pid=$!
i=0
while [ ! -p "$DIR/pipe" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
# Active pids 2,100,300 (length 13), then session data and a process state.
printf '\017\115\055\116\000\000\000\015\000\000\000\0022,100,300' >"$DIR/pipe"
printf '\017\115\055\116\000\000\000\015\000\000\000\00317,5,true' >"$DIR/pipe"
printf 'noise\017\115\055\116\000\000\000\010\000\000\000\001\000\000\000\001' >"$DIR/pipe"
wait $pid
cat "$DIR/out"
grep -q 'id 2 active pids: count,pids 2,100,300' "$DIR/out"
grep -q 'id 3 session data: session,io,flag 17,5,true' "$DIR/out"
grep -q 'id 1 process state: processing 1' "$DIR/out"
grep -q '^3 messages, 5 bytes outside frames skipped' "$DIR/out"
[ ! -e "$DIR/pipe" ]
