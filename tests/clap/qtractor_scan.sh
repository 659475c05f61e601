#!/bin/sh
# Qtractor's plug-in scanner reads talvo.clap as Qtractor does before it offers a plug-in: one
# line per plug-in, "CLAP|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|id".
# Talvo must show its name, two outputs, one MIDI input, 61 parameters and its editor (GUI).
# Exits 77 (skipped) where Qtractor is not installed.
#     qtractor_scan.sh <talvo.clap>
set -u
plugin=$1
scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan \
    2>/dev/null | head -n 1)
if [ -z "$scanner" ]; then
    echo "qtractor_plugin_scan not installed (Debian package qtractor): skipped"
    exit 77
fi
# The scanner is a Qt program; it needs no display for this.
line=$(echo "CLAP:$plugin" | QT_QPA_PLATFORM=offscreen timeout 30 "$scanner" 2>/dev/null |
    grep '^CLAP|')
echo "scanner: $scanner"
echo "listed: $line"
name=$(echo "$line" | cut -d'|' -f2)
audio=$(echo "$line" | cut -d'|' -f3)
midi=$(echo "$line" | cut -d'|' -f4)
controls=$(echo "$line" | cut -d'|' -f5)
flags=$(echo "$line" | cut -d'|' -f6)
status=0
[ "$name" = "Talvo" ] || { echo "name: '$name', not Talvo"; status=1; }
[ "$audio" = "0:2" ] || { echo "audio: '$audio', not 0:2"; status=1; }
[ "$midi" = "1:0" ] || { echo "MIDI: '$midi', not 1:0"; status=1; }
[ "$controls" = "61:0" ] || { echo "controls: '$controls', not 61:0"; status=1; }
case ",$flags," in
*,GUI,*) ;;
*) echo "flags: '$flags', without GUI"; status=1 ;;
esac
exit $status
