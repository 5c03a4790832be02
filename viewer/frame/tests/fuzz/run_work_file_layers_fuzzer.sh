#!/usr/bin/env bash
# Runs the fuzz target of the whole work file for a few seconds from the
# sample map, the round-trip fixture and a map of line, GPS and route
# layers. Their layers name the target's own data files by relative paths.
# Usage: run_work_file_layers_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/work_file_layers"
corpus="$build/fuzz-corpus/work_file_layers"
mkdir -p "$seeds"
cp "$here/../../../../data/sample/sample_map.xml" "$seeds/sample.xml"
cp "$here/../data/work_file/round_trip.xml" "$seeds/round_trip.xml"
cat >"$seeds/tracks.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ChartwiseWorkFile>
	<Version>2.4.4.1</Version>
	<Layers>
		<LayerNums>5</LayerNums>
		<Layer>
			<Name>Shape Polyline</Name>
			<View>1</View>
			<Index>102</Index>
			<FileName>roads.shp</FileName>
			<LayerAlias>道路</LayerAlias>
			<MinScale>1.00</MinScale>
			<MaxScale>10000000</MaxScale>
			<StyleID>0</StyleID>
			<PenStyle>0</PenStyle>
			<PenWidth>3</PenWidth>
			<PenColor>0x0000ff</PenColor>
			<PenBWidth>5</PenBWidth>
			<PenBColor>0xffffff</PenBColor>
			<PenOption>1</PenOption>
		</Layer>
		<Layer>
			<Name>GPX Polyline</Name>
			<View>1</View>
			<Index>152</Index>
			<FileName>track.gpx</FileName>
			<FileShortName>track</FileShortName>
			<SavePath/>
			<LayerAlias>軌跡</LayerAlias>
			<MinScale>1.00</MinScale>
			<MaxScale>10000000</MaxScale>
			<StyleID>0</StyleID>
			<PenStyle>0</PenStyle>
			<PenWidth>2</PenWidth>
			<PenColor>0xff0000</PenColor>
			<PenBColor>0xffffff</PenBColor>
			<PenOption>0</PenOption>
			<BrushStyle>0</BrushStyle>
			<BrushColor>0x00ff00</BrushColor>
			<BrushBKColor>0xffffff</BrushBKColor>
			<BrushBKMode>1</BrushBKMode>
		</Layer>
		<Layer>
			<Name>GPX Point</Name>
			<View>1</View>
			<Index>151</Index>
			<FileName>track.gpx</FileName>
			<LayerAlias>地点</LayerAlias>
			<MinScale>1.00</MinScale>
			<MaxScale>10000000</MaxScale>
			<PointType>1</PointType>
			<PointID>2</PointID>
			<MarkerSize>6</MarkerSize>
			<LineWidth>1</LineWidth>
			<LineColor>0x000080</LineColor>
			<BrushColor>0x0000ff</BrushColor>
		</Layer>
		<Layer>
			<Name>NMEA0184 Polyline</Name>
			<View>1</View>
			<Index>153</Index>
			<FileName>route.log</FileName>
			<LayerAlias>受信記録</LayerAlias>
			<MinScale>1.00</MinScale>
			<MaxScale>10000000</MaxScale>
			<PenStyle>0</PenStyle>
			<PenWidth>2</PenWidth>
			<PenColor>0x00ff00</PenColor>
		</Layer>
		<Layer>
			<Name>Map Move</Name>
			<View>1</View>
			<Index>155</Index>
			<MinScale>1.00</MinScale>
			<MaxScale>10000000</MaxScale>
			<ViewMethod>0</ViewMethod>
			<MoveMethod>1</MoveMethod>
			<ZoomMethod>0</ZoomMethod>
			<ZoomMinScale>1000</ZoomMinScale>
			<ZoomMaxScale>100000</ZoomMaxScale>
			<FileName>track.gpx</FileName>
			<FileAlias>移動</FileAlias>
			<PenStyle>0</PenStyle>
			<PenWidth>2</PenWidth>
			<PenColor>0x0000ff</PenColor>
			<IconFileName/>
			<AVIIconWidth>32</AVIIconWidth>
			<AVIIconHeight>32</AVIIconHeight>
			<AVIIconTrColor>0xffffff</AVIIconTrColor>
			<DataInterval>1</DataInterval>
			<MP4FileName/>
			<AVIWidth>320</AVIWidth>
			<AVIHeight>240</AVIHeight>
			<AVISec>10</AVISec>
			<AVIFps>10</AVIFps>
		</Layer>
	</Layers>
</ChartwiseWorkFile>
XML
. "$here/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" work_file_layers_fuzz "the work file's sections and layers" "$seconds" "$corpus" "$seeds" \
  -max_len=1048576
