// The Gaussian runs, compiled for several instruction sets and picked at run time. Every operation
// is DrawMath's, in its order, with separate multiplies and adds: no fused forms, whose single
// rounding would differ from the scalar code's two.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synth/GaussianLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/DrawMath.h"
#include "synth/GaussianDraw.h"
#include "synth/GaussianLanes.h"
#include "synth/SynthConstants.h"
#include "synth/UniformDraws.h"

#include <hwy/highway.h>

#include <algorithm>
#include <limits>

#ifndef BLORBS_GAUSSIAN_JUMPS
#define BLORBS_GAUSSIAN_JUMPS
namespace GaussianLanes
{
// Pair k's two draws are the generator's jumps 2k + 1 and 2k + 2, the tables split by kind, so a
// vector of pairs loads each as it stands.
struct PairJumps
{
    static constexpr int pairs = UniformJumps::mostAhead / 2;
    alignas (64) uint64_t firstMultiplier[pairs], firstIncrement[pairs];
    alignas (64) uint64_t secondMultiplier[pairs], secondIncrement[pairs];
};

constexpr PairJumps makePairJumps() noexcept
{
    PairJumps j {};

    for (int k = 0; k < PairJumps::pairs; ++k)
    {
        j.firstMultiplier[k] = UniformJumps::table[(size_t) (2 * k + 1)].multiplier;
        j.firstIncrement[k] = UniformJumps::table[(size_t) (2 * k + 1)].increment;
        j.secondMultiplier[k] = UniformJumps::table[(size_t) (2 * k + 2)].multiplier;
        j.secondIncrement[k] = UniformJumps::table[(size_t) (2 * k + 2)].increment;
    }

    return j;
}

inline constexpr PairJumps pairJumps = makePairJumps();
} // namespace GaussianLanes
#endif

HWY_BEFORE_NAMESPACE();
namespace GaussianLanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

template <class D, class V>
HWY_INLINE V LogOf (D d, V x)
{
    const hn::RebindToUnsigned<D> du;
    const auto bits = hn::BitCast (du, x);

    // The exponent field as a double, exactly: its integer in the low bits of 2^52.
    const auto two52 = hn::Set (d, 4503599627370496.0);
    const auto field = hn::BitCast (d, hn::Or (hn::ShiftRight<52> (bits), hn::BitCast (du, two52)));
    auto e = hn::Sub (hn::Sub (field, two52), hn::Set (d, 1023.0));
    const auto mantissa = hn::BitCast (
        d, hn::Or (hn::And (bits, hn::Set (du, 0x000fffffffffffffULL)), hn::Set (du, 0x3ff0000000000000ULL)));

    const auto big = hn::Gt (mantissa, hn::Set (d, DrawMath::sqrtTwo));
    const auto m = hn::IfThenElse (big, hn::Mul (mantissa, hn::Set (d, 0.5)), mantissa);
    e = hn::IfThenElse (big, hn::Add (e, hn::Set (d, 1.0)), e);

    const auto one = hn::Set (d, 1.0);
    const auto s = hn::Div (hn::Sub (m, one), hn::Add (m, one));
    const auto z = hn::Mul (s, s);
    auto p = hn::Set (d, DrawMath::logTerms[9]);

    for (int k = 8; k >= 0; --k)
        p = hn::Add (hn::Mul (p, z), hn::Set (d, DrawMath::logTerms[k]));

    const auto lnM = hn::Add (hn::Add (s, s), hn::Mul (hn::Mul (s, z), p));
    return hn::Add (hn::Mul (e, hn::Set (d, DrawMath::ln2)), lnM);
}

template <class D, class V>
HWY_INLINE V CosOf (D d, V x)
{
    const auto k = hn::Round (hn::Mul (x, hn::Set (d, DrawMath::twoOverPi)));
    const auto r = hn::Sub (hn::Sub (x, hn::Mul (k, hn::Set (d, DrawMath::halfPiHigh))),
                            hn::Mul (k, hn::Set (d, DrawMath::halfPiLow)));
    const auto z = hn::Mul (r, r);

    const auto isOne = hn::Eq (k, hn::Set (d, 1.0));
    const auto odd = hn::Or (isOne, hn::Eq (k, hn::Set (d, 3.0)));
    const auto negative = hn::Or (isOne, hn::Eq (k, hn::Set (d, 2.0)));

    // Each lane runs the one polynomial its quadrant takes, sine or cosine, in one chain: the sine's
    // has a term fewer, so its lanes start from 0 and their first step gives its top term exactly.
    auto p = hn::IfThenElseZero (hn::Not (odd), hn::Set (d, DrawMath::cosTerms[7]));

    for (int i = 6; i >= 0; --i)
        p = hn::Add (hn::Mul (p, z), hn::IfThenElse (odd, hn::Set (d, DrawMath::sinTerms[i]),
                                                     hn::Set (d, DrawMath::cosTerms[i])));

    // sine = r + (r z) p, cosine = 1 + z p.
    const auto value = hn::Add (hn::IfThenElse (odd, r, hn::Set (d, 1.0)),
                                hn::Mul (hn::IfThenElse (odd, hn::Mul (r, z), z), p));
    return hn::IfThenElse (negative, hn::Neg (value), value);
}

#if HWY_TARGET != HWY_SCALAR
// The draw that jump (multiplier, increment) from the state gives, as RandomSource::toFloat makes it:
// the state's 48-bit product from 32-bit halves (64-bit lanes multiply in hardware only on AVX-512),
// its upper 32 bits as a float, exactly as the integer's own conversion rounds it (through a double,
// which holds it exactly), over 2^32, kept below 1.
template <class D64, class VU>
HWY_INLINE hn::Vec<hn::Rebind<float, D64>> DrawOf (D64 d, VU low, VU high, VU multiplier, VU increment)
{
    const hn::RebindToUnsigned<D64> du;
    const hn::Repartition<uint32_t, D64> d32;
    const hn::Rebind<float, D64> df;

    const auto lowTimesLow = hn::MulEven (hn::BitCast (d32, low), hn::BitCast (d32, multiplier));
    const auto cross =
        hn::Add (hn::MulEven (hn::BitCast (d32, low), hn::BitCast (d32, hn::ShiftRight<32> (multiplier))),
                 hn::MulEven (hn::BitCast (d32, high), hn::BitCast (d32, multiplier)));
    const auto state = hn::And (hn::Add (hn::Add (lowTimesLow, hn::ShiftLeft<32> (cross)), increment),
                                hn::Set (du, UniformJumps::mask));

    const auto two52 = hn::Set (du, 0x4330000000000000ULL);
    const auto upper =
        hn::Sub (hn::BitCast (d, hn::Or (hn::ShiftRight<16> (state), two52)), hn::BitCast (d, two52));
    const auto u = hn::Mul (hn::DemoteTo (df, upper), hn::Set (df, 1.0f / 4294967296.0f));
    return hn::IfThenElse (hn::Eq (u, hn::Set (df, 1.0f)),
                           hn::Set (df, 1.0f - std::numeric_limits<float>::epsilon()), u);
}
#endif

void GaussiansAhead (int64_t seed, float* HWY_RESTRICT g, int n)
{
    auto i = 0;

#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<double> d;
    const hn::RebindToUnsigned<decltype (d)> du;
    const hn::Rebind<float, decltype (d)> df;
    const auto N = (int) hn::Lanes (d);
    const auto smallest = hn::Set (df, std::numeric_limits<float>::min());
    const auto minusTwo = hn::Set (df, -2.0f);
    const auto twoPi = hn::Set (df, SynthConstants::twoPi);
    const auto low = hn::Set (du, (uint64_t) seed & 0xffffffffULL);
    const auto high = hn::Set (du, (uint64_t) seed >> 32);
    const auto& j = pairJumps;

#if HWY_TARGET > HWY_AVX3
    // Without AVX-512's 64-bit products the plain loop, which the compiler makes vector code of, is
    // as quick as any.
    HWY_ALIGN float draws1[PairJumps::pairs], draws2[PairJumps::pairs];

    for (int k = 0; k < n; ++k)
    {
        draws1[k] = RandomSource::toFloat (
            (int64_t) (((uint64_t) seed * j.firstMultiplier[k] + j.firstIncrement[k]) & UniformJumps::mask));
        draws2[k] = RandomSource::toFloat ((
            int64_t) (((uint64_t) seed * j.secondMultiplier[k] + j.secondIncrement[k]) & UniformJumps::mask));
    }
#endif

    const auto gaussianAt = [&] (int k)
    {
#if HWY_TARGET <= HWY_AVX3
        const auto u1 = DrawOf (d, low, high, hn::LoadU (du, j.firstMultiplier + k),
                                hn::LoadU (du, j.firstIncrement + k));
        const auto u2 = DrawOf (d, low, high, hn::LoadU (du, j.secondMultiplier + k),
                                hn::LoadU (du, j.secondIncrement + k));
#else
        const auto u1 = hn::Load (df, draws1 + k);
        const auto u2 = hn::Load (df, draws2 + k);
#endif
        const auto first = hn::Max (u1, smallest);
        const auto angle = hn::Mul (twoPi, u2);
        const auto logarithm = hn::DemoteTo (df, LogOf (d, hn::PromoteTo (d, first)));
        const auto cosine = hn::DemoteTo (df, CosOf (d, hn::PromoteTo (d, angle)));
        return hn::Mul (hn::Sqrt (hn::Mul (minusTwo, logarithm)), cosine);
    };

    for (; i + N <= n; i += N)
        hn::StoreU (gaussianAt (i), df, g + i);
#endif

    for (; i < n; ++i)
        g[i] = gaussianOf (RandomSource::toFloat (UniformDraws::after (seed, 2 * i + 1)),
                           RandomSource::toFloat (UniformDraws::after (seed, 2 * i + 2)));
}

// The two terms alone, for the check that each is DrawMath's, bit for bit (n a multiple of the lanes).
void Logarithms (const float* HWY_RESTRICT u, float* HWY_RESTRICT out, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype (d)> df;

    for (int i = 0; i + (int) hn::Lanes (d) <= n; i += (int) hn::Lanes (d))
        hn::StoreU (hn::DemoteTo (df, LogOf (d, hn::PromoteTo (d, hn::LoadU (df, u + i)))), df, out + i);
}

void Cosines (const float* HWY_RESTRICT x, float* HWY_RESTRICT out, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype (d)> df;

    for (int i = 0; i + (int) hn::Lanes (d) <= n; i += (int) hn::Lanes (d))
        hn::StoreU (hn::DemoteTo (df, CosOf (d, hn::PromoteTo (d, hn::LoadU (df, x + i)))), df, out + i);
}

const char* TargetName() { return hwy::TargetName (HWY_TARGET); }
} // namespace HWY_NAMESPACE
} // namespace GaussianLanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace GaussianLanes
{
HWY_EXPORT (GaussiansAhead);
HWY_EXPORT (Logarithms);
HWY_EXPORT (Cosines);
HWY_EXPORT (TargetName);

void gaussiansAhead (int64_t seed, float* g, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (GaussiansAhead) (seed, g, n);
}

void logarithms (const float* u, float* out, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Logarithms) (u, out, n);
}

void cosines (const float* x, float* out, int n) noexcept { HWY_DYNAMIC_DISPATCH (Cosines) (x, out, n); }

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH (TargetName)(); }
} // namespace GaussianLanes
#endif
