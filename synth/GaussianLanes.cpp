// The Gaussian runs, compiled for several instruction sets and picked at run time. Every operation
// is DrawMath's, in its order, with separate multiplies and adds: no fused forms, whose single
// rounding would differ from the scalar code's two.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synth/GaussianLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "synth/DrawMath.h"
#include "synth/GaussianLanes.h"
#include "synth/SynthConstants.h"

#include <hwy/highway.h>

#include <algorithm>
#include <limits>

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

    auto ps = hn::Set (d, DrawMath::sinTerms[6]);

    for (int i = 5; i >= 0; --i)
        ps = hn::Add (hn::Mul (ps, z), hn::Set (d, DrawMath::sinTerms[i]));

    auto pc = hn::Set (d, DrawMath::cosTerms[7]);

    for (int i = 6; i >= 0; --i)
        pc = hn::Add (hn::Mul (pc, z), hn::Set (d, DrawMath::cosTerms[i]));

    const auto sine = hn::Add (r, hn::Mul (hn::Mul (r, z), ps));
    const auto cosine = hn::Add (hn::Set (d, 1.0), hn::Mul (z, pc));

    const auto isOne = hn::Eq (k, hn::Set (d, 1.0));
    const auto odd = hn::Or (isOne, hn::Eq (k, hn::Set (d, 3.0)));
    const auto negative = hn::Or (isOne, hn::Eq (k, hn::Set (d, 2.0)));
    const auto value = hn::IfThenElse (odd, sine, cosine);
    return hn::IfThenElse (negative, hn::Neg (value), value);
}

void Gaussians (const float* HWY_RESTRICT u1, const float* HWY_RESTRICT u2, float* HWY_RESTRICT g, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype (d)> df;
    const auto N = (int) hn::Lanes (d);
    const auto smallest = hn::Set (df, std::numeric_limits<float>::min());
    const auto minusTwo = hn::Set (df, -2.0f);
    const auto twoPi = hn::Set (df, SynthConstants::twoPi);
    auto i = 0;

    for (; i + N <= n; i += N)
    {
        const auto first = hn::Max (hn::LoadU (df, u1 + i), smallest);
        const auto angle = hn::Mul (twoPi, hn::LoadU (df, u2 + i));
        const auto logarithm = hn::DemoteTo (df, LogOf (d, hn::PromoteTo (d, first)));
        const auto cosine = hn::DemoteTo (df, CosOf (d, hn::PromoteTo (d, angle)));
        hn::StoreU (hn::Mul (hn::Sqrt (hn::Mul (minusTwo, logarithm)), cosine), df, g + i);
    }

    // The last few the scalar way: the same operations, so the same values.
    for (; i < n; ++i)
    {
        const auto first = std::max (u1[i], std::numeric_limits<float>::min());
        g[i] = std::sqrt (-2.0f * DrawMath::logOf (first)) * DrawMath::cosOf (SynthConstants::twoPi * u2[i]);
    }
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
HWY_EXPORT (Gaussians);
HWY_EXPORT (Logarithms);
HWY_EXPORT (Cosines);
HWY_EXPORT (TargetName);

void gaussians (const float* u1, const float* u2, float* g, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Gaussians) (u1, u2, g, n);
}

void logarithms (const float* u, float* out, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Logarithms) (u, out, n);
}

void cosines (const float* x, float* out, int n) noexcept { HWY_DYNAMIC_DISPATCH (Cosines) (x, out, n); }

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH (TargetName)(); }
} // namespace GaussianLanes
#endif
