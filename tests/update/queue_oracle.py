#!/usr/bin/env python3
"""Reads MirsalUpdate.ini as the updater would (a Windows profile file in
CP1251) with Python's configparser and prints it in UTF-8: "[section]" lines
and "key=value" lines, in file order. Exit status 1 with the reason when the
file cannot be parsed (a torn line, a duplicate section or key)."""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, delimiters=("=",), comment_prefixes=(";",),
                                   empty_lines_in_values=False)
parser.optionxform = str  # keep the case written; the updater ignores it
try:
    with open(sys.argv[1], encoding="cp1251", newline=None) as f:
        parser.read_file(f)
except (configparser.Error, UnicodeDecodeError) as e:
    print(f"unparseable: {e}")
    sys.exit(1)
for section in parser.sections():
    print(f"[{section}]")
    for key, value in parser.items(section):
        print(f"{key}={value}")
