#pragma once

// Small free functions shared by the engine, its elements and voices, and by the tempo-synced
// insert effects: tempo-sync divisions, the two random helpers, note names, the pan, time and
// level, percentage and LFO-rate texts, the envelope time curve with its smoothing coefficient, the
// half-step curve and the range of sample rates served.
// All are pure except the random helpers, which draw from the generator they are given.

namespace platform
{
class CRand;
}

namespace kalix
{
constexpr float lnTwelfth = 0.057762265f; // ln 2 / 12: one semitone in the engine's pitch units

// The division index of a normalised value: int(v × 20.9); -1 for NaN or values whose index would
// not fit an int, so that such values fall outside the table like any other out-of-range value.
int syncDivisionIndex (float v) noexcept;

// Cycles per beat of the division; 16 for any index outside 0..19 (index 20 is 16 too).
float syncDivisionRate (float v) noexcept;

// Writes the division's name and returns its length; "" and 0 for an index outside 0..20.
int syncDivisionText (char* out, float v) noexcept;

float randomBipolar (platform::CRand& random) noexcept;  // rand() × 2^-14 - 1: -1 up to just below 1
float randomUnipolar (platform::CRand& random) noexcept; // rand() × 2^-15: 0 up to just below 1

// Pitch-class name only, or name and octave (note 60 is "C3"); "OFF" above 127 for the full name.
void noteNumberToText (char* out, int note, bool pitchClassOnly) noexcept;

// "%.0f %%" of 100v: the plain percentage of engine, edit-map and instrument values. Writes at
// most 32 bytes, the terminator included.
void percentText (char* out, float v) noexcept;
// The free-running LFO rate, exp (6.8024 v - 3.4012) Hz (0.03 to 30 Hz), in "%.2f Hz". At most 32 bytes.
void lfoRateText (char* out, float v) noexcept;
void panText (char* out, float v) noexcept;
float envelopeTime (float v) noexcept;
void envelopeTimeText (char* out, float v) noexcept;
void levelText (char* out, float v) noexcept;
// "-oo" below 0.01, else the dB of the gain 4v² (0.5 reads +0.0 dB): element and effect volumes.
void volumeText (char* out, float v) noexcept;
float timeToCoefficient (float time, float step) noexcept;
float halfStepValue (float v) noexcept;

// x limited to 0..1; NaN gives 0, so that a host's garbage cannot reach a table or a filter.
inline float clampUnit (float x) noexcept { return x >= 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// The sample rates the instrument serves, the range its engine and effects are tested over: the
// engine and every effect take a rate only through isServedSampleRate and keep the rate they had
// for any other. Far below it filters and feedback lines run away (1 Hz gave NaN), far above it
// the effects' lines, sized by the rate, take hundreds of megabytes. A refused rate (0, negative,
// NaN, infinite and denormal ones too) leaves the instrument silent until a served rate comes.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;
inline bool isServedSampleRate (double rate) noexcept { return rate >= minSampleRate && rate <= maxSampleRate; }

// The largest host blocks the instrument serves: a host's announced maximum from 1 to 262144
// frames (over five seconds at 48 kHz, four times the 65536 of the largest real hosts' settings).
// The mix buses are sized by it (about 21 MB at the top); a maximum outside it (none, a negative
// one, one whose buffers could not even be sized) leaves the instrument silent until a served one
// comes, as a refused rate does.
constexpr int minBlockSize = 1;
constexpr int maxBlockSize = 1 << 18;
inline bool isServedBlockSize (int frames) noexcept { return frames >= minBlockSize && frames <= maxBlockSize; }

// int(x) truncating toward zero, but safe for any float: NaN gives 0 and values beyond ±2^24
// saturate there, so that the small offsets and scales callers apply cannot overflow. Values in
// the parameter range are far inside it; this only keeps garbage out of undefined behaviour.
// (The filter and module libraries saturate at the int32 limits instead, fxlib::saturatingInt32:
// their fixed-point paths need the whole range and add nothing to the result.)
constexpr int truncLimit = 1 << 24;
int truncToInt (double x) noexcept;
} // namespace kalix
