# Helpers shared by the benchmark scripts (sourced).

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# One row of the summary table that bench/all.sh prints:
#   row FIGURE PROGRAM ANCHOR RATIO GOAL
row() { printf 'ROW|%s|%s|%s|%s|%s\n' "$@"; }

# Run as root: sets net.core.rmem_max to $1 until restore_receive_ceiling puts it back (call
# that first in the script's EXIT trap), and AS_USER to the command prefix that runs a program
# as the user nobody with HOME $2. Otherwise leaves both alone and AS_USER empty.
RMEM_BEFORE=""
AS_USER=()
as_ordinary_user() {
    [ "$(id -u)" = 0 ] || return 0
    RMEM_BEFORE=$(sysctl -n net.core.rmem_max)
    sysctl -q -w "net.core.rmem_max=$1"
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$2")
}
restore_receive_ceiling() {
    [ -z "$RMEM_BEFORE" ] || sysctl -q -w "net.core.rmem_max=$RMEM_BEFORE"
    RMEM_BEFORE=""
}
