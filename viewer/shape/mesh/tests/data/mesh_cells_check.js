// Writes, for `count` cells picked over the first-level meshes that cover
// Japan (a fixed generator, so every run sees the same cells), one line per
// probe point: "level lat lon code west north east south", the point and the
// code and bounds that the japanmesh package gives for it, at the first,
// second and third level. Each cell gives a random inner point and three
// points on the edges the cell owns: its south-west corner and the middles
// of its south and west edges, whose code is the cell's own.
const { japanmesh } = require('japanmesh');
const { LEVEL_80000_CODES } = require('japanmesh/dist/constants');

const count = Number(process.argv[2] || 300);
let state = 0x2545f491;
function next() {
  // xorshift32
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state / 4294967296;
}

const levels = [[1, 80000], [2, 10000], [3, 1000]];
for (let i = 0; i < count; ++i) {
  const first = japanmesh.toLatLngBounds(LEVEL_80000_CODES[Math.floor(next() * LEVEL_80000_CODES.length)]);
  const sw = first.getSouthWest();
  const ne = first.getNorthEast();
  const lat = sw.lat + next() * (ne.lat - sw.lat);
  const lon = sw.lng + next() * (ne.lng - sw.lng);
  for (const [level, size] of levels) {
    const code = japanmesh.toCode(lat, lon, size);
    const b = japanmesh.toLatLngBounds(code);
    const s = b.getSouthWest();
    const n = b.getNorthEast();
    const line = (plat, plon) => console.log([level, plat, plon, code, s.lng, n.lat, n.lng, s.lat].join(' '));
    line(lat, lon);
    line(s.lat, s.lng);
    line(s.lat, (s.lng + n.lng) / 2);
    line((s.lat + n.lat) / 2, s.lng);
  }
}
