#!/usr/bin/env bash
# Writes the man page of slabling-cli from its own --help texts, so that the two cannot drift.
#   make-man.sh SLABLING_CLI VERSION > slabling-cli.1
set -euo pipefail
cli=$1 version=$2
# Escapes what troff would read as requests or escapes.
escape() { sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\&'/"; }
echo ".TH SLABLING-CLI 1 \"December 2026\" \"slabling-cli $version\" \"User Commands\""
echo ".SH NAME"
echo "slabling-cli \\- GLB and VRM files on the command line"
echo ".SH SYNOPSIS"
echo ".B slabling-cli"
echo ".I COMMAND"
echo ".RI [ OPTIONS ]"
echo ".SH DESCRIPTION"
echo ".nf"
"$cli" --help | escape
echo ".fi"
echo ".SH COMMANDS"
# The commands are the names listed under "Subcommands:" in the help.
for command in $("$cli" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }'); do
  echo ".SS $command"
  echo ".nf"
  "$cli" "$command" --help | escape
  echo ".fi"
done
echo ".SH EXIT STATUS"
echo "0 on success, 1 when a file cannot be read or written, 2 when the command line is wrong."
echo ".SH SEE ALSO"
echo ".BR slabling (1)"
