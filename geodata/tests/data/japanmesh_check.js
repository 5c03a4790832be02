// Picks `count` points inside the first-level meshes that cover Japan (a
// fixed generator, so every run sees the same points) and writes per point
// "lat lon" and then the code and bounds (west north east south) of its mesh
// at the first level, second level, five-times (JIS numbering) and third
// level, as the japanmesh package gives them.
const { japanmesh } = require('japanmesh');
const { LEVEL_80000_CODES } = require('japanmesh/dist/constants');

const count = Number(process.argv[2] || 400);
let state = 0x9e3779b9;
function next() {
  // xorshift32
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state / 4294967296;
}

for (let i = 0; i < count; ++i) {
  const first = japanmesh.toLatLngBounds(LEVEL_80000_CODES[Math.floor(next() * LEVEL_80000_CODES.length)]);
  const sw = first.getSouthWest();
  const ne = first.getNorthEast();
  const lat = sw.lat + next() * (ne.lat - sw.lat);
  const lon = sw.lng + next() * (ne.lng - sw.lng);
  const fields = [lat, lon];
  for (const level of [80000, 10000, 5000, 1000]) {
    const code = japanmesh.toCode(lat, lon, level);
    const bounds = japanmesh.toLatLngBounds(code);
    fields.push(code, bounds.getSouthWest().lng, bounds.getNorthEast().lat, bounds.getNorthEast().lng,
                bounds.getSouthWest().lat);
  }
  console.log(fields.join(' '));
}
