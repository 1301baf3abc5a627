#!/usr/bin/env bash
# Writes the files that the Windows and the native builds must answer alike:
# one or more per family of rules, the text kinds, and the failure cases.
# The answers are not written here: the native build gives them.
#   make_fixtures.sh DIRECTORY
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

# bytes FILE FORMAT [ARGS...]: printf's output into FILE.
bytes() { local file=$1; shift; printf "$@" >"$file"; }
# padded FILE SIZE FORMAT [ARGS...]: printf's output, then zeros up to SIZE bytes.
padded() {
  local file=$1 size=$2; shift 2
  printf "$@" >"$file"
  truncate -s "$size" "$file"
}

# Text in its three line-end forms, and text named by its extension. (No name
# ends in a dot: Windows drops such a dot and opens another file.)
bytes mac.txt 'first line\rsecond line\r'
bytes windows.txt 'first line\r\nsecond line\r\n'
bytes unix.txt 'first line\nsecond line\n'
bytes notes 'no extension, unix lines\n'
bytes readme.TXT 'upper-case extension\n'
bytes binary.bin '\x00\x01\x02\x03\xfe\xff\x00\x10'

# Shortcuts answer by name: one that exists, one that does not need to.
bytes link.url '[InternetShortcut]\r\nURL=http://example.invalid/\r\n'
bytes link.URLX '[InternetShortcut]\r\n'

# Failure answers: an empty file; a missing one is listed by the test.
: >empty.doc

# Leading headers.
padded wordperfect.wpd 600 '\xffWPC\x10\x00\x00\x00\x01\x0a\x01\x00'
padded rtf.rtf 64 '{\\rtf1\\ansi\\deff0 {\\fonttbl}}'
padded pdf.pdf 64 '%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n'
padded gif.gif 64 'GIF89a\x10\x00\x10\x00'
padded png.png 64 '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR'
padded jpeg.jpg 64 '\xff\xd8\xff\xe0\x00\x10JFIF\x00'
padded bmp.bmp 64 'BM\x40\x00\x00\x00'
padded tiff.tif 64 'II*\x00\x08\x00\x00\x00'
padded postscript.ps 64 '%%!PS-Adobe-3.0\n'
padded html.htm 64 '<html><head><title>t</title></head></html>\n'
padded lotus.wk1 64 '\x00\x00\x02\x00\x06\x04'
padded dbase.dbf 64 '\x03\x5f\x07\x1a'
padded pict.pct 1024 ''
printf '\x00\x40\x00\x00\x00\x00\x00\x40\x00\x40\x00\x11\x02\xff' >>pict.pct

# Compound document: the signature and a header with nothing behind it.
padded compound.doc 1536 '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'

# Archives and encodings.
padded zip.zip 64 'PK\x03\x04\x14\x00'
padded gzip.gz 64 '\x1f\x8b\x08\x00'
bytes binhex.hqx '(This file must be converted with BinHex 4.0)\r\n:aaaa\r\n'
bytes mime.eml 'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
bytes uuencode.uue 'begin 644 a.txt\nM86)C\n`\nend\n'

# A handheld database: the 78-byte header, type and creator at 60 and 64.
padded palm.pdb 96 'memo\x00'
printf 'TEXtREAd' | dd of=palm.pdb bs=1 seek=60 conv=notrunc status=none
