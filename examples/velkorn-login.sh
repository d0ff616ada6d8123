# SPDX-License-Identifier: BSD-2-Clause
# One of today's events at each login, for ~/.profile: only when standard
# output is a terminal (never in scp, cron or scripts), and silent when
# velkorn finds no database or fails.
[ -t 1 ] && velkorn -r 2>/dev/null
