#!/usr/bin/env bash
# Runs the sketch XML fuzz target for a few seconds from a file with one
# object of each kind, as the sketch save writes them, an odd one, and
# points far off every view, whose device positions reach the int limits.
# Usage: run_sketch_xml_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/sketch_xml"
corpus="$build/fuzz-corpus/sketch_xml"
mkdir -p "$seeds"
cat >"$seeds/objects.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<zqXMLFile>
	<Objects>
		<ObjectNums>4</ObjectNums>
		<Object>
			<Name>Point</Name>
			<Type>12</Type>
			<XY>139.500000 35.500000</XY>
			<Ele>40.50</Ele>
		</Object>
		<Object>
			<Name>Text</Name>
			<Type>1</Type>
			<XY>139.600000 35.400000</XY>
			<Ele>-9999.00</Ele>
			<String>東京 &amp; 駅</String>
		</Object>
		<Object>
			<Name>Polyline</Name>
			<Type>0</Type>
			<Rect>139.250000 35.250000 139.750000 35.750000</Rect>
			<XYListNo>3</XYListNo>
			<XY>139.250000 35.250000</XY>
			<XY>139.750000 35.250000</XY>
			<XY>139.750000 35.750000</XY>
		</Object>
		<Object>
			<Name>Polygon</Name>
			<Type>3</Type>
			<Rect>139.1 35.1 139.9 35.9</Rect>
			<XYListNo>4</XYListNo>
			<XY>139.1 35.1</XY>
			<XY>139.9 35.1</XY>
			<XY>139.9 35.9</XY>
			<XY>139.1 35.1</XY>
		</Object>
	</Objects>
</zqXMLFile>
XML
printf '<zqXMLFile><Objects><Object><Name>POLYGON</Name><Rect>1e308 -1e308 nan</Rect><XYListNo>2147483647</XYListNo><XY>1</XY></Object><Object><Name>point</Name><XY>-0 x</XY><Ele></Ele></Object><Object><Name>circle</Name></Object></Objects></zqXMLFile>' >"$seeds/odd.xml"
printf '<zqXMLFile><Objects><Object><Name>Point</Name><Type>12</Type><XY>1e300 -1e300</XY><Ele>1</Ele></Object><Object><Name>Text</Name><Type>1</Type><XY>33554569 35.5</XY><Ele>1</Ele><String>far</String></Object></Objects></zqXMLFile>' >"$seeds/far.xml"
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" sketch_xml_fuzz "the sketch XML file" "$seconds" "$corpus" "$seeds" -max_len=1048576
