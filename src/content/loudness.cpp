#include "content/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "content/synth.h"

namespace loudness {
namespace {

struct Section {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Process(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The two stages come from analogue prototypes, so that the filter is the
// same at 22.05 kHz as at 48 kHz.
Section Shelf(int rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Section HighPass(int rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

float Lufs(double meanSquare) {
    if (!(meanSquare > 1e-13)) return kSilence;
    return static_cast<float>(-0.691 + 10.0 * std::log10(meanSquare));
}

// Running sums of squares of the K-weighted signal, from its first sample
// on, fed a slice at a time: every window's mean square is then O(1).
class KPowers {
  public:
    KPowers(int rate, size_t samples) : rate_(rate), shelf_(Shelf(rate)), high_(HighPass(rate)) {
        cumulative_.reserve(samples + 1);
        cumulative_.push_back(0.0);
    }
    void Add(std::span<const float> s) {
        for (float v : s) {
            const float k = static_cast<float>(high_.Process(shelf_.Process(v)));
            cumulative_.push_back(cumulative_.back() + double(k) * k);
        }
    }
    // Mean square over each window; a signal shorter than one window counts
    // as one padded with silence.
    std::vector<double> Windows(float windowSeconds, float hopSeconds) const {
        const size_t window =
            std::max<size_t>(1, static_cast<size_t>(std::lround(windowSeconds * rate_)));
        const size_t hop =
            std::max<size_t>(1, static_cast<size_t>(std::lround(hopSeconds * rate_)));
        const size_t n = std::max(cumulative_.size() - 1, window);
        auto sum = [&](size_t i) {
            return i < cumulative_.size() ? cumulative_[i] : cumulative_.back();
        };
        std::vector<double> out;
        for (size_t at = 0; at + window <= n; at += hop)
            out.push_back((sum(at + window) - sum(at)) / window);
        return out;
    }

  private:
    int rate_;
    Section shelf_, high_;
    std::vector<double> cumulative_;
};

// Mean square of the K-weighted signal over each window.
std::vector<double> Powers(std::span<const float> s, int rate, float windowSeconds,
                           float hopSeconds) {
    KPowers p(rate, s.size());
    p.Add(s);
    return p.Windows(windowSeconds, hopSeconds);
}

}  // namespace

std::vector<float> ToFloat(const engine::AudioClipData& clip) {
    std::vector<float> out(clip.samples.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = clip.samples[i] / 32768.f;
    return out;
}

float AmplitudeDb(float amplitude) {
    return amplitude > 0 ? 20.f * std::log10(amplitude) : kSilence;
}

float PeakDb(std::span<const float> s) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    return AmplitudeDb(m);
}

namespace {

// Windowed-sinc interpolation at the three points between two samples. Twelve
// samples each side keep the error well under 0.1 dB up to 0.9 of the
// Nyquist frequency; the Blackman window keeps the ripple from the far taps low.
constexpr int kOversample = 4;
constexpr int kHalfTaps = 12;
using Phase = std::array<float, 2 * kHalfTaps>;

std::array<Phase, kOversample - 1> InterpolationTaps() {
    std::array<Phase, kOversample - 1> phases{};
    for (int p = 1; p < kOversample; ++p) {
        Phase& taps = phases[p - 1];
        double sum = 0;
        for (int j = -kHalfTaps + 1; j <= kHalfTaps; ++j) {
            const double x = j - double(p) / kOversample;
            const double w = 0.5 + x / (2.0 * kHalfTaps);  // 0..1 across the window
            const double blackman = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * w) +
                                    0.08 * std::cos(4 * std::numbers::pi * w);
            const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            taps[j + kHalfTaps - 1] = static_cast<float>(sinc * blackman);
            sum += sinc * blackman;
        }
        // Unity gain for a steady level: the interpolation must not lift it.
        for (float& t : taps) t = static_cast<float>(t / sum);
    }
    return phases;
}

}  // namespace

float TruePeakAmplitude(std::span<const float> s, long from, long to) {
    static const std::array<Phase, kOversample - 1> phases = InterpolationTaps();
    const long n = static_cast<long>(s.size());
    from = std::max(from, -1L);
    to = std::min(to, n);
    float m = 0;
    for (long i = std::max(from, 0L); i < to; ++i) m = std::max(m, std::abs(s[i]));
    for (long i = from; i < to; ++i) {
        // Away from the ends every tap has its sample: no bounds to check, in
        // the same order of sums as below, so the same peak to the last bit.
        // Every clip of every start goes through here.
        if (i - kHalfTaps + 1 >= 0 && i + kHalfTaps < n) {
            const float* w = s.data() + (i - kHalfTaps + 1);
            for (const Phase& taps : phases) {
                float y = 0;
                for (int k = 0; k < 2 * kHalfTaps; ++k) y += taps[k] * w[k];
                m = std::max(m, std::abs(y));
            }
            continue;
        }
        // The waveform between samples i and i+1 (before the first sample too:
        // a signal that starts at full scale overshoots on the way in).
        for (const Phase& taps : phases) {
            float y = 0;
            for (int j = -kHalfTaps + 1; j <= kHalfTaps; ++j) {
                const long at = i + j;
                if (at >= 0 && at < n) y += taps[j + kHalfTaps - 1] * s[at];
            }
            m = std::max(m, std::abs(y));
        }
    }
    return m;
}

float TruePeakDb(std::span<const float> s) {
    return AmplitudeDb(TruePeakAmplitude(s, -1, static_cast<long>(s.size())));
}

float RmsDb(std::span<const float> s) {
    if (s.empty()) return kSilence;
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    sum /= s.size();
    return sum > 1e-12 ? static_cast<float>(10.0 * std::log10(sum)) : kSilence;
}

std::vector<float> KWeight(std::span<const float> s, int rate) {
    Section shelf = Shelf(rate), high = HighPass(rate);
    std::vector<float> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<float>(high.Process(shelf.Process(s[i])));
    return out;
}

std::vector<float> Windowed(std::span<const float> s, int rate, float windowSeconds,
                            float hopSeconds) {
    std::vector<float> out;
    for (double p : Powers(s, rate, windowSeconds, hopSeconds)) out.push_back(Lufs(p));
    return out;
}

float MomentaryMax(std::span<const float> s, int rate) {
    const std::vector<float> m = Windowed(s, rate, 0.4f, 0.01f);
    return m.empty() ? kSilence : *std::max_element(m.begin(), m.end());
}

std::vector<float> ShortTerm(std::span<const float> s, int rate) {
    return Windowed(s, rate, 3.f, 1.f);
}

float Integrated(std::span<const float> s, int rate) {
    IntegratedMeter meter(rate, s.size());
    meter.Add(s);
    return meter.Loudness();
}

struct IntegratedMeter::State {
    KPowers powers;
};

IntegratedMeter::IntegratedMeter(int rate, size_t samples)
    : state_(std::make_unique<State>(State{KPowers(rate, samples)})) {}
IntegratedMeter::~IntegratedMeter() = default;
IntegratedMeter::IntegratedMeter(IntegratedMeter&&) noexcept = default;
IntegratedMeter& IntegratedMeter::operator=(IntegratedMeter&&) noexcept = default;

void IntegratedMeter::Add(std::span<const float> slice) {
    state_->powers.Add(slice);
}

float IntegratedMeter::Loudness() const {
    // 400 ms blocks overlapping by three quarters; first the silence, then
    // everything 10 LU under the loudness of what is left, is gated out.
    const std::vector<double> blocks = state_->powers.Windows(0.4f, 0.1f);
    auto meanAbove = [&](float gate) {
        double sum = 0;
        size_t n = 0;
        for (double p : blocks)
            if (Lufs(p) > gate) sum += p, ++n;
        return n ? sum / n : 0.0;
    };
    const double ungated = meanAbove(-70.f);
    if (ungated <= 0) return kSilence;
    return Lufs(meanAbove(std::max(-70.f, Lufs(ungated) - 10.f)));
}

// Two band-pass sections in a row for steeper sides.
float BandDb(std::span<const float> s, int rate, float low, float high) {
    const float centre = std::sqrt(low * high), q = centre / (high - low);
    synth::Biquad a = synth::Biquad::Bandpass(centre, q, rate), b = a;
    std::vector<float> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = b.Process(a.Process(s[i]));
    return RmsDb(out);
}

}  // namespace loudness
