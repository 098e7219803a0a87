#!/usr/bin/env bash
# Draws the period-time picture of a tolvaran/merrowin run as a PNG: a heat map of
# DeltaLogLik over window end (x, cumulative number of events) and log10 of the
# dimensionless period (y), read from KTX_out.grd, with the local maxima listed in
# KTX_Skeleton.dat drawn on top.
#
# When DIR also holds the tables of ktx-report (KTX_Report.csv, KTX_Levels.csv), a second
# picture shows the same cells in real units: x the time of the window's end, y the
# period in the time unit of the event file (log scale), the skeleton's maxima as dots,
# and the cells that reach the window level of the chosen alpha ringed.
#
# Usage: plot_skeleton.sh [--alpha A] [--threshold T] [--data NAME] [--null KIND] [DIR] [OUT.png]
#   DIR     folder holding KTX_out.grd and KTX_Skeleton.dat (default: the current one)
#   OUT.png picture to write (default: DIR/skeleton.png), 1200 x 800 pixels; the
#           real-units picture goes beside it, named with "_real" before ".png"
#   --alpha A      the alpha whose window level is marked (default 0.01; one of the
#                  alphas of KTX_Levels.csv)
#   --threshold T  the threshold given to merrowin, for the title (default: not shown)
#   --data NAME    the event file the run scanned, for the titles (default: not shown)
#   --null KIND    the null ktx-report simulated (poisson, intervals, ...), for the title
#                  of the picture in real units (default: not shown)
#
# Needs bash, awk and gnuplot with its pngcairo terminal (Debian: gnuplot-nox).
set -euo pipefail

usage() {
  echo "Usage: $(basename "$0") [--alpha A] [--threshold T] [--data NAME] [--null KIND] [DIR] [OUT.png]" >&2
  echo "  reads DIR/KTX_out.grd and DIR/KTX_Skeleton.dat (DIR defaults to .)," >&2
  echo "  writes OUT.png (default DIR/skeleton.png), 1200 x 800 pixels;" >&2
  echo "  with DIR/KTX_Report.csv and DIR/KTX_Levels.csv (ktx-report) also OUT_real.png," >&2
  echo "  in real units, marking the cells that reach the window level of alpha A (default 0.01);" >&2
  echo "  T, merrowin's threshold, NAME, the event file, and KIND, ktx-report's null, go into the titles" >&2
}

# The settings both pictures share: the colour bar and its scale, the margins, the tics
# and the key.
shared_style() {
  echo "set cblabel 'DeltaLogLik' offset 1.5,0"
  echo "set rmargin 14"
  echo "set tics out nomirror"
  # A perceptually even scale from dark (no periodicity) to bright (strong periodicity).
  echo "set palette defined (0 '#440154', 1 '#482878', 2 '#3e4989', 3 '#31688e', 4 '#26828e', \
5 '#1f9e89', 6 '#35b779', 7 '#6ece58', 8 '#b5de2b', 9 '#fde725')"
  echo "set format cb '%g'"
  echo "set key top left opaque box reverse Left samplen 1 height 0.6"
}

Alpha=0.01
Threshold=
Data=
Null=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --alpha) Alpha=${2:?--alpha needs a value}; shift 2 ;;
    --threshold) Threshold=${2:?--threshold needs a value}; shift 2 ;;
    --data) Data=${2:?--data needs a value}; shift 2 ;;
    --null) Null=${2:?--null needs a value}; shift 2 ;;
    --) shift; break ;;
    -*) usage; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -gt 2 ]; then usage; exit 2; fi

Dir=${1:-.}
OutPng=${2:-$Dir/skeleton.png}
GridFile=$Dir/KTX_out.grd
SkeletonFile=$Dir/KTX_Skeleton.dat
WidthPx=1200
HeightPx=800

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "plot_skeleton: gnuplot is not installed (Debian package: gnuplot-nox)" >&2
  exit 1
fi
if [ ! -r "$GridFile" ]; then
  echo "plot_skeleton: cannot read $GridFile" >&2
  exit 1
fi

Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT

# --- The grid: header and cells -------------------------------------------------------
# Lines end with CR LF; line 1 is "DSAA"; lines 2-4 hold nX nY, xLo xHi, yLo yHi; line 5
# (the z limits) is not trusted, the colour range is taken from the cells. From line 6
# come nY rows, the smallest period first; each row starts on a new line and holds nX
# values, spread over as many lines as its writer chose. Cells that are not numbers
# are left blank in the picture; infinite ones are drawn in the end colours.
awk -v CellsOut="$Work/cells.dat" -v InfoOut="$Work/info.txt" -v Name="$GridFile" '
function fail(msg) { printf "plot_skeleton: %s: %s\n", Name, msg > "/dev/stderr"; bFailed = 1; exit 1 }
# Classifies a token: sets Kind to "num", "nan", "inf" or "bad" and Val for numbers.
function classify(t,   u) {
  u = tolower(t)
  sub(/^\+/, "", u)
  if (u ~ /^-?nan/) { Kind = "nan"; return }
  if (u ~ /^inf/)   { Kind = "inf"; Val = 1; return }
  if (u ~ /^-inf/)  { Kind = "inf"; Val = -1; return }
  gsub(/d/, "e", u)  # a D exponent, as some writers of such grids use
  if (u ~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)(e[-+]?[0-9]+)?$/) { Kind = "num"; Val = u + 0; return }
  Kind = "bad"
}
function header_pair(line, what,   n, f) {
  n = split(line, f, /[ \t,]+/)
  if (f[1] == "") { n--; f[1] = f[2]; f[2] = f[3] }
  if (n < 2) fail("line " NR " should hold " what)
  classify(f[1]); if (Kind != "num") fail("line " NR " should hold " what); A = Val
  classify(f[2]); if (Kind != "num") fail("line " NR " should hold " what); B = Val
}
{ sub(/\r$/, "") }
NR == 2 { header_pair($0, "nX and nY"); nX = A; nY = B
          if (nX != int(nX) || nY != int(nY) || nX < 1 || nY < 1) fail("nX and nY on line 2 must be whole numbers of at least 1")
          next }
NR == 3 { header_pair($0, "xLo and xHi"); xLo = A; xHi = B; next }
NR == 4 { header_pair($0, "yLo and yHi"); yLo = A; yHi = B; next }
NR <= 5 { next }
{
  if (j >= nY) next
  n = split($0, f, /[ \t,]+/)
  for (k = 1; k <= n; k++) {
    if (f[k] == "") continue
    classify(f[k])
    if (Kind == "bad") fail("line " NR ": \"" f[k] "\" is not a number")
    i++
    Z[i] = Kind == "num" ? Val : (Kind == "nan" ? "nan" : (Val > 0 ? "+inf" : "-inf"))
    if (Kind == "num") {
      if (nFinite == 0 || Val < zMin) zMin = Val
      if (nFinite == 0 || Val > zMax) zMax = Val
      nFinite++
    } else nOdd++
    if (i == nX) break  # the rest of the line does not belong to the grid
  }
  if (i == nX) { j++; for (k = 1; k <= nX; k++) Row[j, k] = Z[k]; i = 0 }
}
END {
  if (bFailed) exit 1
  if (NR < 5) fail("too short for a grid header (5 lines)")
  if (j < nY) fail(sprintf("the grid ends after %d of its %d rows", j, nY))
  if (nFinite == 0) { zMin = 0; zMax = 1 }
  if (zMax == zMin) { zMin -= 0.5; zMax += 0.5 }
  # Cell centres; a single column or row is drawn as a cell one unit wide.
  dx = nX > 1 ? (xHi - xLo) / (nX - 1) : 1
  dy = nY > 1 ? (yHi - yLo) / (nY - 1) : 1
  if (dx == 0) dx = 1
  if (dy == 0) dy = 1
  nCopiesX = nX > 1 ? 1 : 2
  nCopiesY = nY > 1 ? 1 : 2
  for (jj = 1; jj <= nY; jj++) {
    for (cy = 1; cy <= nCopiesY; cy++) {
      y = nY > 1 ? yLo + (jj - 1) * dy : yLo + (cy - 1.5) * dy
      for (ii = 1; ii <= nX; ii++) {
        z = Row[jj, ii]
        if (z == "nan") z = "NaN"
        else if (z == "+inf") z = zMax
        else if (z == "-inf") z = zMin
        for (cx = 1; cx <= nCopiesX; cx++) {
          x = nX > 1 ? xLo + (ii - 1) * dx : xLo + (cx - 1.5) * dx
          printf "%.10g %.10g %s\n", x, y, (z == "NaN" ? z : sprintf("%.8g", z)) > CellsOut
        }
      }
    }
    print "" > CellsOut
  }
  # Plot range: the cells edge to edge.
  if (nX > 1) { x0 = xLo - dx / 2; x1 = xHi + dx / 2 } else { x0 = xLo - dx; x1 = xLo + dx }
  if (nY > 1) { y0 = yLo - dy / 2; y1 = yHi + dy / 2 } else { y0 = yLo - dy; y1 = yLo + dy }
  if (x0 > x1) { t = x0; x0 = x1; x1 = t }
  if (y0 > y1) { t = y0; y0 = y1; y1 = t }
  printf "%d %d %d %.10g %.10g %.10g %.10g %.8g %.8g %.10g %s\n", nX, nY, nOdd, x0, x1, y0, y1, zMin, zMax, xLo, (nX > 1 ? sprintf("%.10g", dx) : "-") > InfoOut
}
' "$GridFile"
read -r nX nY nOdd x0 x1 y0 y1 z0 z1 gWindow gShift <"$Work/info.txt"
if [ "$nOdd" -gt 0 ]; then
  echo "plot_skeleton: $nOdd grid values are not finite numbers: NaN cells are left blank," \
       "infinite ones take the end colour of their sign" >&2
fi

# --- The skeleton: window end and log10 period of each maximum -------------------------
: >"$Work/skeleton.dat"
nPoints=0
if [ -r "$SkeletonFile" ]; then
  awk '{ sub(/\r$/, "") }
       NF >= 2 && $1 ~ /^[-+]?[0-9]+$/ && $2 ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ { print $1, $2 }
      ' "$SkeletonFile" >"$Work/skeleton.dat"
  nPoints=$(wc -l <"$Work/skeleton.dat")
  nLines=$(awk 'NF > 0' "$SkeletonFile" | wc -l)
  if [ "$nLines" -gt "$nPoints" ]; then
    echo "plot_skeleton: $((nLines - nPoints)) lines of $SkeletonFile are not two numbers and are not drawn" >&2
  fi
else
  echo "plot_skeleton: no $SkeletonFile (run merrowin first); drawing the grid alone" >&2
fi

# --- The picture ---------------------------------------------------------------------------
# The title names the data, the window, the shift and the period count; the second line
# the grid file and what is drawn on it.
Title="DeltaLogLik${Data:+ of $Data}: windows of $gWindow events, shift $gShift, $nY periods"
Source="$GridFile"
if [ "$nPoints" -gt 0 ]; then Source="$Source, with the skeleton's local maxima"; else Source="$Source (no skeleton)"; fi
Title="${Title//[\'\"\\]/_}"
Source="${Source//[\'\"\\]/_}"
{
  echo "set terminal pngcairo size $WidthPx,$HeightPx font 'sans,13' noenhanced"
  echo "set output '$Work/picture.png'"
  printf 'set title "%s\\n%s"\n' "$Title" "$Source"
  echo "set xlabel 'Window end (cumulative number of events)'"
  echo "set ylabel 'log10 of dimensionless period'"
  echo "set xrange [$x0:$x1]"
  echo "set yrange [$y0:$y1]"
  echo "set cbrange [$z0:$z1]"
  shared_style
  # No key without anything titled in it: an empty box says nothing.
  [ "$nPoints" -gt 0 ] || echo "set key off"
  echo "set mxtics; set mytics"
  Plot="plot '$Work/cells.dat' using 1:2:3 with image notitle"
  if [ "$nPoints" -gt 0 ]; then
    # Black rims under white dots keep the maxima visible on dark and bright cells alike.
    Plot="$Plot, '$Work/skeleton.dat' using 1:2 with points pt 7 ps 1.5 lc rgb 'black' title 'skeleton maxima ($nPoints, KTX_Skeleton.dat)'"
    Plot="$Plot, '' using 1:2 with points pt 7 ps 0.9 lc rgb 'white' notitle"
  fi
  echo "$Plot"
} >"$Work/picture.gp"

if ! gnuplot "$Work/picture.gp" 2>"$Work/gnuplot.err"; then
  cat "$Work/gnuplot.err" >&2
  echo "plot_skeleton: gnuplot failed" >&2
  exit 1
fi
if [ ! -s "$Work/picture.png" ]; then
  cat "$Work/gnuplot.err" >&2
  echo "plot_skeleton: gnuplot wrote no picture (is its pngcairo terminal there?)" >&2
  exit 1
fi
mv -f "$Work/picture.png" "$OutPng"
echo "plot_skeleton: wrote $OutPng ($WidthPx x $HeightPx; $nX windows x $nY periods, $nPoints skeleton maxima)"

# --- The picture in real units, from ktx-report's tables ----------------------------------
ReportFile=$Dir/KTX_Report.csv
LevelsFile=$Dir/KTX_Levels.csv
if [ ! -r "$ReportFile" ] || [ ! -r "$LevelsFile" ]; then
  echo "plot_skeleton: no $ReportFile and $LevelsFile (run ktx-report first); no picture in real units" >&2
  exit 0
fi
RealPng=${OutPng%.png}_real.png

# The window level of the chosen alpha (the largest over windows when the levels are per
# window), for the title. A level the simulations could not resolve (window_level_bound
# 1) is shown with ">".
Level=$(awk -F, -v A="$Alpha" '
  { sub(/\r$/, "") }
  NR == 1 { for (k = 1; k <= NF; k++) Col[$k] = k; next }
  ($(Col["alpha"]) + 0) == (A + 0) { v = $(Col["window_level"]); n++
                                     if (("window_level_bound" in Col) && $(Col["window_level_bound"]) == 1) v = ">" v
                                     if (n == 1 || (v ~ /^>/) || (v + 0 > best + 0)) best = v }
  END { if (n) print best }' "$LevelsFile")
if [ -z "$Level" ]; then
  echo "plot_skeleton: alpha $Alpha is not in $LevelsFile (run ktx-report with --alpha $Alpha)" >&2
  exit 1
fi

# Cells as boxes around (end time, period): across, half way to the neighbouring window
# ends; up and down, half a period step on the log scale. Marked cells: fap_window <= A.
awk -F, -v A="$Alpha" -v CellsOut="$Work/real_cells.dat" -v SkelOut="$Work/real_skeleton.dat" \
    -v MarkOut="$Work/real_marked.dat" -v InfoOut="$Work/real_info.txt" '
  { sub(/\r$/, "") }
  NR == 1 { for (k = 1; k <= NF; k++) Col[$k] = k
            if (!("window_end_time" in Col) || !("period" in Col) || !("fap_window" in Col)) {
              print "plot_skeleton: KTX_Report.csv lacks the columns of ktx-report" > "/dev/stderr"; bad = 1; exit 1 }
            next }
  {
    e = $(Col["window_end_event"]); t = $(Col["window_end_time"]) + 0
    if (!(e in Seen)) { Seen[e] = 1; nW++; Ends[nW] = t }
    n++; W[n] = nW; T[n] = t; P[n] = $(Col["period"]) + 0; Z[n] = $(Col["delta_loglik"])
    L[n] = $(Col["log10_period"]) + 0; F[n] = $(Col["fap_window"]); S[n] = $(Col["skeleton"])
    if (W[n] == 1) nRows++
  }
  END {
    if (bad) exit 1
    dl = nRows > 1 ? (L[nRows] - L[1]) / (nRows - 1) : 0.1
    f = 10 ^ (dl / 2)
    # Each box reaches a little into its neighbours, so that no hairline gap is left.
    fo = 10 ^ (dl / 2 * 1.06)
    for (i = 1; i <= n; i++) {
      w = W[i]
      lo = w > 1 ? (Ends[w] + Ends[w - 1]) / 2 : (nW > 1 ? Ends[1] - (Ends[2] - Ends[1]) / 2 : Ends[1] - 1)
      hi = w < nW ? (Ends[w] + Ends[w + 1]) / 2 : (nW > 1 ? Ends[nW] + (Ends[nW] - Ends[nW - 1]) / 2 : Ends[1] + 1)
      if (P[i] <= 0) continue
      z = Z[i]; if (z !~ /^-?[0-9.]/) z = "NaN"
      ov = (hi - lo) * 0.03
      printf "%.10g %.10g %.10g %.10g %.10g %.10g %s\n", T[i], P[i], lo - ov, hi + ov, P[i] / fo, P[i] * fo, z > CellsOut
      if (z != "NaN") { if (nz == 0 || z + 0 < zMin) zMin = z + 0; if (nz == 0 || z + 0 > zMax) zMax = z + 0; nz++ }
      if (S[i] == 1) { printf "%.10g %.10g\n", T[i], P[i] > SkelOut; nS++ }
      q = F[i]; sub(/^</, "", q)
      if (q != "" && q + 0 <= A + 0) { printf "%.10g %.10g\n", T[i], P[i] > MarkOut; nM++ }
      if (nP == 0 || P[i] / f < pLo) pLo = P[i] / f
      if (nP == 0 || P[i] * f > pHi) pHi = P[i] * f
      if (nP == 0 || lo < xLo) xLo = lo
      if (nP == 0 || hi > xHi) xHi = hi
      nP++
    }
    if (nz == 0) { zMin = 0; zMax = 1 }
    if (zMax == zMin) { zMin -= 0.5; zMax += 0.5 }
    printf "%d %d %d %d %d %.10g %.10g %.10g %.10g %.8g %.8g\n", nW, nRows, nP, nS + 0, nM + 0, xLo, xHi, pLo, pHi, zMin, zMax > InfoOut
  }' "$ReportFile" || exit 1
touch "$Work/real_skeleton.dat" "$Work/real_marked.dat"
read -r rW rRows rCells rSkel rMarked rx0 rx1 rp0 rp1 rz0 rz1 <"$Work/real_info.txt"
if [ "$rCells" -eq 0 ]; then
  echo "plot_skeleton: $ReportFile holds no cell with a positive period; no picture in real units" >&2
  exit 1
fi
# The run's shift in events, from the first two window ends.
Shift=$(awk -F, 'NR > 1 { sub(/\r$/, ""); if (!(($1) in S)) { S[$1] = 1; E[++n] = $1 } } END { s = "-"; if (n >= 2) s = E[2] - E[1]; print s }' "$ReportFile")
Window=$(awk -F, 'NR == 2 { print $1 }' "$ReportFile")
{
  echo "set terminal pngcairo size $WidthPx,$HeightPx font 'sans,13' noenhanced"
  echo "set output '$Work/real.png'"
  Line1="DeltaLogLik${Data:+ of $Data} in real units: windows of $Window events, shift $Shift, $rRows periods"
  Line2="${Null:+null $Null, }alpha $Alpha: cells ringed where fap_window <= $Alpha (window level $(awk -v v="$Level" 'BEGIN { if (v ~ /^>/) print v; else printf "%.4g", v }'))"
  [ -n "$Threshold" ] && Line2="$Line2; skeleton: merrowin threshold $Threshold"
  printf 'set title "%s\\n%s"\n' "${Line1//[\'\"\\]/_}" "${Line2//[\'\"\\]/_}"
  echo "set xlabel 'Time of the window end (unit of the event file)'"
  echo "set ylabel 'Period (unit of the event file)'"
  echo "set logscale y"
  echo "set xrange [$rx0:$rx1]"
  echo "set yrange [$rp0:$rp1]"
  echo "set cbrange [$rz0:$rz1]"
  shared_style
  # Each box's border in its own fill colour: with many rows or windows, borderless boxes
  # leave antialiased seams between them that show as a hatching.
  echo "set style fill solid 1.0 border lc palette"
  [ "$rMarked" -gt 0 ] || [ "$rSkel" -gt 0 ] || echo "set key off"
  Plot="plot '$Work/real_cells.dat' using 1:2:3:4:5:6:7 with boxxyerror fc palette lw 0.5 notitle"
  if [ "$rMarked" -gt 0 ]; then
    Plot="$Plot, '$Work/real_marked.dat' using 1:2 with points pt 6 ps 2.2 lw 2 lc rgb '#ff3030' title 'fap_window <= $Alpha ($rMarked cells)'"
  fi
  if [ "$rSkel" -gt 0 ]; then
    Plot="$Plot, '$Work/real_skeleton.dat' using 1:2 with points pt 7 ps 1.5 lc rgb 'black' title 'skeleton maxima ($rSkel)'"
    Plot="$Plot, '' using 1:2 with points pt 7 ps 0.9 lc rgb 'white' notitle"
  fi
  echo "$Plot"
} >"$Work/real.gp"
if ! gnuplot "$Work/real.gp" 2>"$Work/real.err" || [ ! -s "$Work/real.png" ]; then
  cat "$Work/real.err" >&2
  echo "plot_skeleton: gnuplot failed on the picture in real units" >&2
  exit 1
fi
mv -f "$Work/real.png" "$RealPng"
echo "plot_skeleton: wrote $RealPng ($WidthPx x $HeightPx; $rW windows x $rRows periods in real units, $rMarked cells at alpha $Alpha, $rSkel skeleton maxima)"
