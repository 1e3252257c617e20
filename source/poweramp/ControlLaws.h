#pragma once

#include "poweramp/StageRecords.h"

#include <cstdint>

namespace quillstrand::poweramp
{

namespace tsm
{
/** One measured voicing of a tube and class. Frequencies in Hz, gains in dB, times in ms. */
struct ProfileRow
{
    std::int32_t tubeClass;   ///< 0 "6L6", 1 "EL34", 2 "EL84", 3 "KT88"
    std::uint8_t topology;    ///< 0 push-pull, 1 single-ended
    std::uint8_t variant;
    float shaperDrive, pushPullOffset, inputScale;
    float shelfHz, shelfDb, shelfQ;
    float levelDb;
    float resonanceHz, resonanceDb, resonanceQ;
    float lowShelfHz, lowShelfDb;
    float bellHz, bellDb, bellQ;
    float highBellHz, highBellDb, highBellQ;
    float biasShiftAmount, biasShiftAttackMs, biasShiftReleaseMs;
    float couplingBaseHz;
};

/** Rows indexed by tube x 4 + topology x 2 + variant. */
extern const ProfileRow kProfiles[16];

/** Knob positions (0..10) of the tabulated laws. */
extern const double kVolumeKnots[7];
extern const double kDepthKnots[5];
extern const double kContourLowKnots[3];
extern const double kContourHighKnots[3];

struct AirShelf { float hz, db, width; };

/** The generic knob laws. Law mode 3 reads the drive, make-up, air and output-core members;
    the depth, contour, harmonic and per-supply members serve the other law families.
*/
struct Laws
{
    float driveLawDb[7];          ///< over kVolumeKnots
    float makeupLawDb[7];         ///< over kVolumeKnots
    AirShelf air[4];              ///< by tube
    float lowCornerHz[4][2];      ///< by tube and class
    float lowCornerFactor[4];     ///< by bandwidth column
    float cornerShape[4][2];
    float highCornerHz[4][2];
    float highCornerFactor[4];    ///< by bandwidth column
    float depthHzFactor[2][5];    ///< by class, over kDepthKnots
    float depthDb[2][5];
    float depthQFactor[2][5];
    float contourHighDb[3];       ///< over kContourHighKnots
    float contourHighHz;
    float contourLowDb[4][3];     ///< by tube, over kContourLowKnots
    float contourLowHz[4];
    float harmonicReferenceDb[2]; ///< by class
    float harmonicReferenceHz;
    float deadZoneFactor;
    double sagDepth[4];           ///< by supply column
    double sagAttackMs[4];
    double sagReleaseMs[4];
    double rippleDepth[4];
};

extern const Laws kLaws;
} // namespace tsm

namespace amplaws2
{
struct PresenceLaw { float hz, q, maxDb; };

/** An amp-law table: the presence, depth, tight, supply and level laws of one law family.
    Per-tube arrays by tube class, per-column arrays by the supply column.
*/
struct AmpLaw
{
    PresenceLaw presence[4];
    float presenceSplit;
    float depthHz, depthQ, depthMaxDb, depthSplit;
    float tightMinHz, tightMaxHz, tightBumpRatio;
    float sagDepth[4];
    float sagAttackMs[4];
    float sagReleaseMs[4];
    float rippleDepth[4];
    float rippleHz;
    float singleEndedSupplyScale;
    float levelWeight[2];
    float rowLevelDb[16];
    float classLevelDb[2];
    float sagDepthScale;
    alignas (4) std::uint8_t curved;
    float presenceTopDb[4];
    float depthTopDb;
    float tightTopHz;
    float levelScale;
    float sagCoupling;
    float volumeFloor;
    float singleEndedVolumeDb[4][2][7]; ///< by tube and variant, over kVolumeKnots
};

static_assert (sizeof (AmpLaw) == 125 * 4, "the amp-law tables are 125 four-byte entries");

extern const AmpLaw kAmp2Law;
extern const AmpLaw kAmp3Law;
} // namespace amplaws2

/** Monotone piecewise-cubic Hermite interpolation through (knots, values) with the
    shape-preserving slopes of the PCHIP method (Fritsch-Carlson / Moler). x is clamped to
    the knot range.
*/
double interpolateKnots (const double* knots, const double* values, unsigned count, double x);

/** A knob value cleaned to 0..10: the default when not finite, 0 when negative. */
double cleanKnob (float value, double defaultValue) noexcept;

Params paramsFromKnobLaws (const tsm::ProfileRow& row, const tsm::Laws& laws, float depth, float contour,
                           float volume, float asymmetry);
void paramsFromAmpLaw (Params& params, const tsm::ProfileRow& row, int rowIndex, int supply, const tsm::Laws& laws,
                       const amplaws2::AmpLaw& ampLaw, float depth, float presence, float tight, float volume,
                       float asymmetry);
Voicing voicingFromLaws (const tsm::ProfileRow& row, const tsm::Laws& laws, float asymmetry, float deadZone);

} // namespace quillstrand::poweramp
