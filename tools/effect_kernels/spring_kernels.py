# Derives the spring kernels' taps beyond the first 20 (see FX_SpringReverb.cpp for the recipe).
import math

given = {
    244: [-1726, -3268, -3665, -1834, 2075, 6994, 11531, 14667, 15985, 15453, 13138, 8715, 1474, -8484, -19287, -27812, -31144, -27759, -18283, -5503],
    266: [-1230, -2735, -3711, -3135, -584, 3460, 8010, 12024, 14766, 15973, 15605, 13746, 10202, 4438, -3831, -13709, -23118, -29528, -30972, -26664],
}
energy = {244: 5.49, 266: 5.98}

def fit(taps, lo, hi):
    # least squares a·sin(w n) + b·cos(w n) over taps lo..hi, grid over w
    best = None
    for k in range(1, 4000):
        w = k * math.pi / 4000
        s = [math.sin(w * n) for n in range(lo, hi + 1)]
        c = [math.cos(w * n) for n in range(lo, hi + 1)]
        y = [taps[n] for n in range(lo, hi + 1)]
        ss = sum(v * v for v in s); cc = sum(v * v for v in c); sc = sum(a * b for a, b in zip(s, c))
        sy = sum(a * b for a, b in zip(s, y)); cy = sum(a * b for a, b in zip(c, y))
        det = ss * cc - sc * sc
        if abs(det) < 1e-12: continue
        a = (sy * cc - cy * sc) / det; b = (cy * ss - sy * sc) / det
        err = sum((a * si + b * ci - yi) ** 2 for si, ci, yi in zip(s, c, y))
        if best is None or err < best[0]:
            best = (err, w, a, b)
    return best

def build(N):
    h = [v / 32768.0 for v in given[N]]
    err, w0, a, b = fit(h, 12, 19)
    amp = math.hypot(a, b)
    theta = math.atan2(b, a)          # a sin(wn) + b cos(wn) = amp sin(wn + theta)
    w1 = 2.5 * w0                     # the chirp's end frequency
    span = N - 20
    # Two decays: the main swing dies fast, a quieter chirp lingers and ends a few units above 0.
    late = 0.1 * amp
    endLevel = 4.0 / 32768.0
    tauLate = span / math.log(late / endLevel)
    def tail(tau):
        out = []
        for n in range(20, N):
            m = n - 19
            # linear chirp: phase advances with a frequency gliding from w0 to w1
            phase = w0 * n + theta + 0.5 * (w1 - w0) * m * m / span
            env = (amp - late) * math.exp(-m / tau) + late * math.exp(-m / tauLate)
            out.append(env * math.sin(phase))
        return [round(v * 32768) for v in out]
    def total(tau):
        return sum((v / 32768.0) ** 2 for v in given[N] + tail(tau))
    lo, hi = 1.0, 1000.0
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        if total(mid) < energy[N]: lo = mid
        else: hi = mid
    taps = given[N] + tail(lo)
    model = [round(32768 * amp * math.sin(w0 * n + theta)) for n in (17, 18, 19)]
    return taps, dict(w0=w0, amp=amp, tau=lo, tauLate=tauLate, fitErr=err, energy=total(lo), model17to19=model, around20=taps[16:26], last=taps[-12:])

for N in (244, 266):
    taps, info = build(N)
    print("//", N, info)
    print("const int16_t springKernel%d[%d] = {" % (N, N))
    for i in range(0, N, 12):
        print("    " + ", ".join(str(v) for v in taps[i:i + 12]) + ",")
    print("};")
