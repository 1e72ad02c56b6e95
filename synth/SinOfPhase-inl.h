// The bubbles' sine of a phase, for every instruction set: included once per target by the
// bubble lanes and by the benchmark that sets their cost beside the sine's own.
#if defined(BLORBS_SYNTH_SIN_OF_PHASE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef BLORBS_SYNTH_SIN_OF_PHASE_INL_H_
#undef BLORBS_SYNTH_SIN_OF_PHASE_INL_H_
#else
#define BLORBS_SYNTH_SIN_OF_PHASE_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace BubbleLanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// sin (x) for a phase x in [0, 3 pi): one reduction to [-pi/2, pi/2] by a two-part pi, then an odd
// polynomial. Absolute error below 1e-6 over the phase range (a test checks every instruction set).
template <class D, class V>
HWY_INLINE V SinOfPhase (D d, V x)
{
    const hn::RebindToSigned<D> di;

    // The nearest half-turn, x / pi + 1/2 rounded down (it is positive); its parity is the low bit of
    // its integer in the mantissa of 2^23 + q, which spares the float-to-integer conversion's checks.
    const auto qf =
        hn::Floor (hn::Add (hn::Mul (x, hn::Set (d, 0.31830988618379067154f)), hn::Set (d, 0.5f)));
    const auto q = hn::BitCast (di, hn::Add (qf, hn::Set (d, 8388608.0f)));
    auto r = hn::Add (hn::Mul (qf, hn::Set (d, -3.140625f)), x);
    r = hn::Add (hn::Mul (qf, hn::Set (d, -9.676535897932e-4f)), r);

    const auto y = hn::Mul (r, r);
    const auto low = hn::Add (hn::Mul (hn::Set (d, 8.33307858556509017944336e-3f), y),
                              hn::Set (d, -1.66666597127914428710938e-1f));
    const auto high = hn::Add (hn::Mul (hn::Set (d, 2.6083159809786593541503e-6f), y),
                               hn::Set (d, -1.981069071916863322258e-4f));
    const auto poly = hn::Add (hn::Mul (high, hn::Mul (y, y)), low);
    const auto sine = hn::Add (hn::Mul (poly, hn::Mul (y, r)), r);

    // Odd half-turns flip the sign.
    return hn::Xor (sine, hn::BitCast (d, hn::ShiftLeft<31> (q)));
}
} // namespace HWY_NAMESPACE
} // namespace BubbleLanes
HWY_AFTER_NAMESPACE();

#endif
