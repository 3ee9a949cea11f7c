#!/usr/bin/env bash
# Regenerates the alert sounds in assets/sounds/ from scratch with sox + lame.
# Nothing is sampled: every sound is additive synthesis of sine partials.
#
#   apt-get install -y sox lame      # generator tools only; the app does not need them
#   tools/make-sounds.sh
#
# Output: 44.1 kHz, 16-bit PCM mono WAV (pop_alert is an MP3). Every sound
# starts with a few-ms fade-in and its envelope reaches exactly zero before a
# short tail of silence, so the app can loop them without clicks.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/assets/sounds"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"

RATE=44100
SOX=(sox -R -V1)   # -R: repeatable output (same bytes on every run)

# tone FILE FREQ LEN DECAY [DELAY] [SWEEP_TO]
#   A sine partial of LEN seconds: 4 ms fade-in, then gain (1 - t/LEN)^DECAY
#   (DECAY stacked linear fade-outs), which is a smooth bell-like decay that
#   lands on exactly zero. DELAY pads silence in front; SWEEP_TO glides the
#   pitch exponentially from FREQ to SWEEP_TO.
tone() {
  local file=$1 freq=$2 len=$3 decay=$4 delay=${5:-0} to=${6:-}
  local fx=(fade t 0.004 "$len" "$len")
  local i
  for ((i = 1; i < decay; i++)); do fx+=(fade t 0 "$len" "$len"); done
  local f=$freq
  [[ -n $to ]] && f="$freq/$to"
  "${SOX[@]}" -n -r $RATE -c 1 -e floating-point -b 32 "$TMP/$file" \
    synth "$len" sine "$f" "${fx[@]}" pad "$delay"
}

# finish OUTFILE TOTAL_SECONDS PARTS... : mix (each part "VOL:FILE"),
# normalise to -1 dBFS and pad with silence up to TOTAL_SECONDS.
finish() {
  local out=$1 total=$2; shift 2
  local args=() p
  for p in "$@"; do args+=(-v "${p%%:*}" "$TMP/${p#*:}"); done
  if (($# > 1)); then
    "${SOX[@]}" -m "${args[@]}" "$TMP/mix.wav"
  else
    "${SOX[@]}" "${args[@]}" "$TMP/mix.wav"
  fi
  local len
  len=$(soxi -D "$TMP/mix.wav")
  local padlen
  padlen=$(awk -v t="$total" -v l="$len" 'BEGIN { p = t - l; if (p < 0) p = 0; printf "%.4f", p }')
  "${SOX[@]}" "$TMP/mix.wav" -r $RATE -c 1 -e signed-integer -b 16 "$out" \
    norm -1 pad 0 "$padlen" trim 0 "$total"
}

# bell.wav - single bright bell strike (C6) with a slightly inharmonic
# overtone set; higher partials die away faster. 1.0 s ring + 0.2 s silence.
tone b1.wav 1046.5 1.0 3
tone b2.wav 2093.0 0.8 4
tone b3.wav 2890.0 0.5 5
tone b4.wav 4186.0 0.2 6
tone b5.wav  523.25 1.0 2
finish "$OUT/bell.wav" 1.2 0.55:b1.wav 0.22:b2.wav 0.12:b3.wav 0.06:b4.wav 0.10:b5.wav

# back.wav - short two-note falling chime (G5 -> D5) for cancellations.
tone k1.wav 783.99 0.30 3
tone k2.wav 1567.98 0.20 4
tone k3.wav 587.33 0.45 3 0.22
tone k4.wav 1174.66 0.30 4 0.22
finish "$OUT/back.wav" 0.8 0.45:k1.wav 0.12:k2.wav 0.45:k3.wav 0.12:k4.wav

# door_bell.wav - "ding-dong": E5 then C5, each a soft bell with overtones.
tone d1.wav 659.25 0.75 3
tone d2.wav 1318.51 0.45 4
tone d3.wav 1819.5 0.25 5
tone g1.wav 523.25 0.85 3 0.55
tone g2.wav 1046.50 0.50 4 0.55
tone g3.wav 1444.2 0.28 5 0.55
finish "$OUT/door_bell.wav" 1.5 0.42:d1.wav 0.14:d2.wav 0.06:d3.wav 0.42:g1.wav 0.14:g2.wav 0.06:g3.wav

# remove.wav - short descending glide (A5 -> A4) with a soft octave.
tone r1.wav 880 0.45 2 0 440
tone r2.wav 1760 0.30 3 0 880
finish "$OUT/remove.wav" 0.6 0.7:r1.wav 0.2:r2.wav

# pop_alert.mp3 - a quick "bubble pop": a fast downward pitch drop with
# a second, quieter pop just after. Encoded to MP3 with lame.
tone p1.wav 1100 0.07 3 0 260
tone p2.wav 1500 0.05 3 0.09 420
finish "$TMP/pop.wav" 0.4 0.8:p1.wav 0.45:p2.wav
lame --quiet --noreplaygain -m m -b 96 --resample 44.1 "$TMP/pop.wav" "$OUT/pop_alert.mp3"

ls -l "$OUT"
