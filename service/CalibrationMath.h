#pragma once
// The arithmetic of the calibration wizard and the extended calibration: plain functions,
// no windows.
#include <optional>
#include <vector>

// Most extended-calibration points one run captures: as many as each table holds.
inline constexpr int EcMaxPoints = 36;

// Axis-relative numbers; axis is 1 or 2.
inline int AntennaTypeIndex(int axis) { return 7 * (axis - 1); }
inline int BearingMinIndex(int axis) { return 7 * (axis - 1) + 4; }
inline int BearingMaxIndex(int axis) { return 7 * (axis - 1) + 5; }
inline int EcCountIndex(int axis) { return 7 * (axis - 1) + 6; }
inline int CounterClockwiseEndSelector(int axis) { return 3 * (axis - 1); }
inline int ClockwiseEndSelector(int axis) { return 3 * (axis - 1) + 1; }
inline int ExtendedPointSelector(int axis) { return 3 * (axis - 1) + 2; }
// The ADC table of the axis (14 or 16); its bearing table follows it.
inline int EcAdcTableOf(int axis) { return 12 + 2 * axis; }

// Azimuth range rule: the bearing at maximum raised by 360 or 720 so that it lies more
// than 180 and at most 540 degrees above the bearing at minimum. Nothing when the entered
// range is already wider than 180 degrees: the bearing at maximum then stays as entered.
std::optional<int> CorrectedBearingMax(int bearingMin, int bearingMax);

// Step of the point list by antenna type: 30 degrees azimuth ("0"), 5 elevation ("1");
// nothing for any other type.
std::optional<int> EcStepFor(int antennaType);

// The target bearings from min to max: min first, then every multiple of step that lies
// above the last entry and at most at max, then max when the walk has not reached it.
// A walk longer than EcMaxPoints keeps its first EcMaxPoints - 1 bearings and ends at
// max, so both ends of the range are still captured and no table overflows.
std::vector<int> EcPointWalk(int step, int bearingMin, int bearingMax);

// A target bearing as the extended-calibration window shows it after the first point:
// below 360 as it is, 360 to 720 less 360, above 720 less 720.
int FoldForWindow(int bearing);
// A table bearing as the table listing shows it: above 720 less 720, then above 360
// less 360.
int FoldForTableListing(int bearing);
