#!/usr/bin/env bash
# Generates the large inputs of the benchmarks (not committed):
#   OUTDIR/large-real.pdf     a 400-page Ghostscript document with text and an
#                             image on every page (classic cross-reference table)
#   OUTDIR/large-groff.pdf    a long typeset text: groff's PostScript of about
#                             350 pages turned into PDF by Ghostscript (fonts
#                             shared by all pages)
#   OUTDIR/large-10k.pdf      10,000 pages,
#   OUTDIR/large-20k.pdf      20,000 pages and
#   OUTDIR/large-100k.pdf     100,000 pages made by qpdf from a 10-page MuPDF
#                             document (flat page tree, classic table, no
#                             object streams)
#   OUTDIR/large-4k.pdf       3,970 pages made by qpdf from the two above (each
#                             repeated: pages share their fonts and images)
#   OUTDIR/one-page/p-NNN.pdf 200 one-page files split by qpdf from the first
#                             200 pages of large-real.pdf
#   OUTDIR/crafted-parents.pdf  four pages, each with 7,000 "/Parent" keys in
#                             front of its one reference: a scan that searched
#                             from every key again took seconds a page
#   OUTDIR/crafted-repeated-kids.pdf  a /Kids array (600 KB) that lists one
#                             page 100,000 times: each lookup that counted
#                             every listed entry made a merge take 30 s
# Needs ghostscript, groff, qpdf and mupdf-tools (installed when missing, as root).
# Usage: bench/make-large-inputs.sh OUTDIR     Prints the paths it made.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC

missing=()
for p in ghostscript groff-base qpdf mupdf-tools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A real document: 400 A4 pages, each with a heading, 40 lines of text, a
# 128x128 colour image that differs from page to page, and the page number.
cat > "$work/large.ps" <<'PS'
%!PS-Adobe-3.0
/pages 400 def
12345 srand
/h1 /Helvetica-Bold findfont 28 scalefont def
/body /Times-Roman findfont 10 scalefont def
/big /Helvetica-Bold findfont 96 scalefont def
/num { 6 string cvs } def
/imgrow 384 string def
1 1 pages { /n exch def
  << /PageSize [595 842] >> setpagedevice
  h1 setfont 50 790 moveto (Benchmark document, page ) show n num show
  body setfont
  0 1 39 { /l exch def
    50 760 l 12 mul sub moveto
    (Line ) show l 1 add num show ( of page ) show n num show
    (: the quick brown fox jumps over the lazy dog while the benchmark counts pages.) show
  } for
  gsave 330 40 translate 220 220 scale
  128 128 8 [128 0 0 -128 0 128]
  { % one row of RGB samples per call, a pattern that depends on the page
    0 1 127 { /x exch def
      imgrow x 3 mul x n mul 255 and put
      imgrow x 3 mul 1 add /y load x xor n 7 mul add 255 and put
      imgrow x 3 mul 2 add y 2 mul x add rand 63 and add 255 and put
    } for
    /y y 1 add def imgrow }
  /y 0 def false 3 colorimage
  grestore
  big setfont 60 60 moveto n num show
  showpage
} for
PS
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -o "$out/large-real.pdf" "$work/large.ps"

# A long text set by groff: 3,000 numbered paragraphs in roman, bold and
# italic, with section headings.
awk 'BEGIN {
  srand(7)
  split("the quick brown fox jumps over lazy dog while benchmark counts pages of typeset text again", w, " ")
  print ".ll 6.5i"
  for (s = 1; s <= 120; s++) {
    printf ".sp 2\n.ft B\nSection %d\n.ft R\n.br\n", s
    for (p = 1; p <= 25; p++) {
      printf ".sp\n.ti 2m\n%d.%d ", s, p
      for (k = 1; k <= 120; k++) {
        word = w[int(rand() * 16) + 1]
        if (k % 17 == 0) printf "\\fB%s\\fR ", word
        else if (k % 23 == 0) printf "\\fI%s\\fR ", word
        else printf "%s ", word
      }
      printf "\n"
    }
  }
}' > "$work/long.roff"
groff -Tps -dpaper=a4 -P-pa4 "$work/long.roff" > "$work/long.ps"
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -o "$out/large-groff.pdf" "$work/long.ps"

# A long manual of 3,970 pages, and 200 small one-page files.
real=$out/large-real.pdf groff=$out/large-groff.pdf
qpdf --deterministic-id --object-streams=disable --empty --pages "$real" 1-z "$real" 1-z "$real" 1-z "$real" 1-z \
  "$real" 1-z "$groff" 1-z "$groff" 1-z "$groff" 1-z "$groff" 1-z "$groff" 1-z "$groff" 1-280 -- "$out/large-4k.pdf"
rm -rf "$out/one-page" && mkdir -p "$out/one-page"
qpdf --deterministic-id --split-pages --pages "$real" 1-200 -- "$real" "$out/one-page/p-%d.pdf"

# 100,000 small pages: ten distinct MuPDF pages repeated 10,000 times.
pages=()
for n in $(seq 10); do
  printf '%%%%MediaBox 0 0 200 200\n%%%%Font Helv Helvetica\nBT /Helv 120 Tf 30 50 Td (%d) Tj ET\n' "$n" > "$work/p$n.txt"
  pages+=("$work/p$n.txt")
done
mutool create -o "$work/ten.pdf" "${pages[@]}"
range=$(printf '1-10,%.0s' $(seq 1000)); range=${range%,}
qpdf --deterministic-id --object-streams=disable --empty --pages "$work/ten.pdf" "$range" -- "$out/large-10k.pdf"
range=$(printf '1-10,%.0s' $(seq 2000)); range=${range%,}
qpdf --deterministic-id --object-streams=disable --empty --pages "$work/ten.pdf" "$range" -- "$out/large-20k.pdf"
range=$(printf '1-10,%.0s' $(seq 10000)); range=${range%,}
qpdf --deterministic-id --object-streams=disable --empty --pages "$work/ten.pdf" "$range" -- "$out/large-100k.pdf"

# Four pages whose dictionaries hold 7,000 "/Parent" keys before their one
# reference to the page tree (qpdf warns of the repeated key; the file is
# meant to be unusual).
{
  printf '%%PDF-1.4\n' > "$work/crafted"
  declare -A at
  add() { at[$1]=$(wc -c < "$work/crafted"); printf '%d 0 obj\n%s\nendobj\n' "$1" "$2" >> "$work/crafted"; }
  add 1 "<< /Type /Catalog /Pages 2 0 R >>"
  add 2 "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 /MediaBox [0 0 200 200] >>"
  add 3 "$(printf '<< /Length 0 >>\nstream\n\nendstream')"
  keys=$(printf '/Parent %.0s' $(seq 7000))
  for n in 10 11 12 13; do add $n "<< /Type /Page $keys/Parent 2 0 R /Contents 3 0 R >>"; done
  xref=$(wc -c < "$work/crafted")
  {
    printf 'xref\n0 14\n0000000000 65535 f \n'
    for n in $(seq 13); do
      if [ -n "${at[$n]:-}" ]; then printf '%010d 00000 n \n' "${at[$n]}"; else printf '0000000000 65535 f \n'; fi
    done
    printf 'trailer\n<< /Size 14 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$xref"
  } >> "$work/crafted"
  cp "$work/crafted" "$out/crafted-parents.pdf"
}

# One page listed 100,000 times by the root's /Kids.
{
  printf '%%PDF-1.4\n' > "$work/repeated"
  declare -A at2
  add2() { at2[$1]=$(wc -c < "$work/repeated"); printf '%d 0 obj\n%s\nendobj\n' "$1" "$2" >> "$work/repeated"; }
  add2 1 "<< /Type /Catalog /Pages 2 0 R >>"
  add2 2 "<< /Type /Pages /Kids [$(yes '3 0 R' | head -n 100000 | tr '\n' ' ')] /Count 100000 >>"
  add2 3 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"
  add2 4 "$(printf '<< /Length 24 >>\nstream\n0 0 1 rg 20 20 40 40 re f\nendstream')"
  xref=$(wc -c < "$work/repeated")
  {
    printf 'xref\n0 5\n0000000000 65535 f \n'
    for n in 1 2 3 4; do printf '%010d 00000 n \n' "${at2[$n]}"; done
    printf 'trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$xref"
  } >> "$work/repeated"
  cp "$work/repeated" "$out/crafted-repeated-kids.pdf"
}

echo "$out/large-real.pdf"
echo "$out/large-groff.pdf"
echo "$out/large-10k.pdf"
echo "$out/large-20k.pdf"
echo "$out/large-100k.pdf"
echo "$out/large-4k.pdf"
echo "$out/one-page/"
echo "$out/crafted-parents.pdf"
echo "$out/crafted-repeated-kids.pdf"
