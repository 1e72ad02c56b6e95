# Draws the two pictures of cost from the data bench/performance.py writes:
#   gnuplot -e "data='DIR'; docs='DIR'" bench/performance.gp
set terminal pngcairo size 800,500 font "DejaVu Sans,11"
set key top left
set grid
set ylabel "µs per 512-sample block (48 kHz)"

set output docs."/performance-bubbles.png"
set title "Cost against sounding bubbles (one note)"
set xlabel "sounding bubbles"
set logscale xy
set xrange [0.8:150]
plot data."/bubbles.dat" using 2:4 with linespoints lw 2 pt 7 title "straightforward form", \
     data."/bubbles.dat" using 2:3 with linespoints lw 2 pt 5 title "engine"

set output docs."/performance-notes.png"
set title "Cost against held notes (default settings)"
set xlabel "held notes"
unset logscale
set xrange [-0.5:8.5]
set yrange [0:*]
plot data."/notes.dat" using 1:4 with linespoints lw 2 pt 7 title "straightforward form", \
     data."/notes.dat" using 1:3 with linespoints lw 2 pt 5 title "engine"
