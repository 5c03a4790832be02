#pragma once
// Degree, minute and second forms of an angle as the datum tools show and
// read them. The packed form runs the parts together: 1400516.27815 is
// 140 degrees 5 minutes 16.27815 seconds.

namespace conversion {

// sign is -1, 0 or 1 by the value; d, m and s come from its absolute value.
void DegreesToDms(double degrees, int& d, int& m, double& s, int& sign);

// Reads a packed dddmmss.sss value; degrees carries the sign.
void PackedDmsToDegrees(double packed, double& degrees, int& sign, int& d, int& m, double& s);

// Parts of a positive angle, for the packed output texts. Seconds are not
// carried into the minutes, so they may print as 60.00000.
void SplitDegreesMinutesSeconds(double degrees, int& d, int& m, double& s);

} // namespace conversion
