/*
 * Plain arithmetic for calibration: the azimuth range correction, the point step, the point walk
 * and the folding of bearings.
 */
#include "CalibrationMath.h"


std::optional<int> CorrectedBearingMax(int bearingMin, int bearingMax)
{
    const int d = bearingMax - bearingMin;
    if (d > 180)
        return std::nullopt;
    // Example: min 350 and max 10 give d = -340, so v = 730, which is 380 above min and is kept.
    int v = d < 0 ? bearingMax + 720 : bearingMax + 360;
    if (v - bearingMin > 540)
        v -= 360;
    return v;
}

std::optional<int> EcStepFor(int antennaType)
{
    switch (antennaType) {
    case 0: return 30;
    case 1: return 5;
    default: return std::nullopt;
    }
}

std::vector<int> EcPointWalk(int step, int bearingMin, int bearingMax)
{
    std::vector<int> points{bearingMin};
    if (step > 0)
        for (long long m = step; m <= bearingMax; m += step)
            if (m > points.back())
                points.push_back(int(m));
    if (bearingMax > points.back())
        points.push_back(bearingMax);
    if (points.size() > size_t(EcMaxPoints)) {
        // Example: min 0, max 355, step 5 walks 0, 5, ..., 355, which is 72 points; this keeps 0
        // to 170 and then 355, 36 in all.
        points.resize(EcMaxPoints - 1);
        points.push_back(bearingMax);
    }
    return points;
}

int FoldForWindow(int bearing)
{
    if (bearing < 360)
        return bearing;
    if (bearing <= 720)
        return bearing - 360;
    return bearing - 720;
}

int FoldForTableListing(int bearing)
{
    if (bearing > 720)
        bearing -= 720;
    if (bearing > 360)
        bearing -= 360;
    return bearing;
}
