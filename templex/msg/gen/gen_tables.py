#!/usr/bin/env python3
"""Writes tbmsg_tables.cpp, the two message tables of the definition model.

Run by hand, never by the build: the committed tbmsg_tables.cpp is the
reference, and this script only saves retyping 378 Japanese texts. It reads
markdown table rows of the form

    | 0xC0001000 | "text" |

from two line ranges of one markdown file (the file-level table first, then
the record-level table), checks them and prints the C++ source:

    gen_tables.py TABLES.md FIRST:LAST FIRST:LAST > ../tbmsg_tables.cpp

Checks made before anything is written:
  - the file-level table has 14 rows and the record-level table 364;
  - no two rows of one table share the code bits the lookup compares
    (low 30 bits for records, bits 31-28 and 15-0 for file codes);
  - no record code ends in 0xFF (those never reach the table);
  - every text converts to code page 932 with glibc iconv (the converter the
    compiler uses for -fexec-charset=CP932), and holds no quote and no
    backslash other than the two characters \\n, which stand for one line feed.
"""
import re
import subprocess
import sys

ROW = re.compile(r'^\| (0x[0-9A-F]{8}) \| "([^"]*)" \|\s*$')


def read_rows(lines, span):
    first, last = (int(x) for x in span.split(':'))
    rows = []
    for line in lines[first - 1:last]:
        m = ROW.match(line)
        if m:
            rows.append((int(m.group(1), 16), m.group(2)))
    return rows


def check_text(code, text):
    rest = text.replace('\\n', '')
    if '\\' in rest or '"' in rest:
        sys.exit(f'{code:#010x}: stray backslash or quote')
    conv = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'CP932'],
                          input=text.encode('utf-8'), capture_output=True)
    if conv.returncode != 0:
        sys.exit(f'{code:#010x}: text has no code page 932 form')


def check_table(rows, count, key, name):
    if len(rows) != count:
        sys.exit(f'{name}: {len(rows)} rows, expected {count}')
    seen = set()
    for code, text in rows:
        if key(code) in seen:
            sys.exit(f'{name}: {code:#010x} shadows an earlier row')
        seen.add(key(code))
        check_text(code, text)


def emit(rows, name):
    out = [f'const TbmsgRow {name}[] = {{']
    for code, text in rows:
        out.append(f'    {{0x{code:08X}u, "{text}"}},')
    out.append('    {0, nullptr},')
    out.append('};')
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        lines = f.read().split('\n')
    file_rows = read_rows(lines, sys.argv[2])
    record_rows = read_rows(lines, sys.argv[3])
    check_table(file_rows, 14, lambda c: c & 0xF000FFFF, 'file-level')
    check_table(record_rows, 364, lambda c: c & 0x3FFFFFFF, 'record-level')
    for code, _ in record_rows:
        if code & 0xFF == 0xFF:
            sys.exit(f'{code:#010x}: memory-shortage code in the record table')

    out = [
        '// The message tables of the definition model, in Shift-JIS once compiled',
        '// (this target builds with -fexec-charset=CP932).',
        '//',
        '// This file is the reference for the texts. gen/gen_tables.py wrote it once',
        '// from a typed-up list; correct a text here, byte for byte, and keep the',
        '// row order, since the record-level lookup takes the first matching row.',
        '//',
        '//   kTbmsgFileRows    file-level codes of reading and writing definition',
        '//                     files, keyed by the code with bits 27-16 cleared',
        '//   kTbmsgRecordRows  record-level codes of the reader, the record setters',
        '//                     and the checks, keyed by the low 30 bits',
        '//',
        '// Both end in a row whose code is 0. "\\n" in a text is one line feed: those',
        '// texts are questions the editor asks with two lines.',
        '#include "tbmsg_tables.h"',
        '',
        '// clang-format off',
    ]
    out += emit(file_rows, 'kTbmsgFileRows')
    out.append('')
    out += emit(record_rows, 'kTbmsgRecordRows')
    out.append('// clang-format on')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
