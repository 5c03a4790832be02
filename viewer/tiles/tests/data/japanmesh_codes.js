// Takes pairs of "lat lon" arguments and writes the first-level code that
// the japanmesh package gives each point, one per line.
const { japanmesh } = require('japanmesh');
const numbers = process.argv.slice(2).map(Number);
for (let i = 0; i + 1 < numbers.length; i += 2)
  console.log(japanmesh.toCode(numbers[i], numbers[i + 1], 80000));
