#!/usr/bin/env bash
# The man page renders without a single troff warning. Skipped (exit code 77) when groff is
# not installed.
#   man_page_check.sh <man page>
set -u
if ! command -v groff > /dev/null; then
    echo "groff is not installed: the man page is not checked"; exit 77
fi
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
    echo "$warnings"; exit 1
fi
exit 0
