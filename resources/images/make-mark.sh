#!/bin/sh
# Draws the application mark: a mixer front with two faders and a download
# arrow, 48 x 48 RGBA, three flat colours on a transparent ground.
# Needs ImageMagick's convert. Writes mark.png beside this script.
set -eu
cd "$(dirname "$0")"

body='#2B3440'
light='#E8ECEF'
accent='#F28C28'

convert -size 48x48 xc:none \
    -fill "$body" -draw 'roundrectangle 3,3 44,44 7,7' \
    -fill "$light" \
    -draw 'rectangle 12,10 13,37' \
    -draw 'rectangle 21,10 22,37' \
    -draw 'rectangle 8,15 17,20' \
    -draw 'rectangle 17,26 26,31' \
    -fill "$accent" \
    -draw 'rectangle 33,9 37,24' \
    -draw 'polygon 28,24 42,24 35,35' \
    -draw 'rectangle 29,37 41,39' \
    -strip -define png:exclude-chunks=date,time \
    PNG32:mark.png
