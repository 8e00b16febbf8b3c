# Helpers shared by the benchmark scripts (sourced).

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# One row of the summary table that bench/all.sh prints:
#   row FIGURE PROGRAM ANCHOR RATIO GOAL
row() { printf 'ROW|%s|%s|%s|%s|%s\n' "$@"; }
