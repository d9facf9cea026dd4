// The ADPCM coder of the cartridge's sounds. The decoder here is the audio
// microcode's arithmetic with the constants the cartridge gives it (residual
// nibble n at scale s counts n << s for s up to 11, n << 12 above; 5.11
// coefficients; each output the floor of the sum over 2048, saturated), so
// the encoder can pick the residuals whose decoded result is closest.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "audio_data.h"

namespace zbc::cartridge::audio {

namespace {

constexpr int32_t coefficient_one = 2048;
constexpr int32_t max_scale = 12;

int16_t saturate16(int64_t value) {
    return (int16_t)std::clamp<int64_t>(value, INT16_MIN, INT16_MAX);
}

int16_t fixed_5_11(double value) {
    return saturate16(std::lround(value * coefficient_one));
}

int32_t residual_value(int32_t nibble, int32_t scale) {
    return scale <= 11 ? nibble * (1 << scale) : nibble * 4096;
}

// One output of a half frame: the predictor's rows applied to the two
// samples before the half and to the half's residuals so far.
int64_t prediction(const AdpcmPredictor& p, int32_t i, int32_t before2, int32_t before1, const int32_t* residuals) {
    int64_t sum = (int64_t)p[i] * before2 + (int64_t)p[8 + i] * before1;
    for (int32_t j = 0; j < i; j++) {
        sum += (int64_t)p[8 + (i - 1 - j)] * residuals[j];
    }
    return sum;
}

int16_t output_of(int64_t sum) {
    return saturate16((int64_t)(int32_t)(uint32_t)(uint64_t)sum >> 11);
}

struct FrameChoice {
    double error = std::numeric_limits<double>::infinity();
    uint8_t header = 0;
    std::array<int8_t, 16> nibbles{};
    std::array<int16_t, 16> decoded{};
};

// The nibbles of one frame for one predictor and scale, each chosen to bring
// its output closest to the target given the outputs before it.
FrameChoice try_frame(const int16_t* target, const AdpcmPredictor& p, uint8_t predictor, int32_t scale,
                      const AdpcmState& state) {
    FrameChoice choice;
    choice.header = (uint8_t)(scale << 4 | predictor);
    choice.error = 0;
    int32_t before2 = state.last[14], before1 = state.last[15];
    for (int32_t half = 0; half < 2; half++) {
        int32_t residuals[8];
        for (int32_t i = 0; i < 8; i++) {
            const int32_t k = 8 * half + i;
            const int64_t base = prediction(p, i, before2, before1, residuals);
            int32_t best_nibble = 0, best_distance = INT32_MAX;
            for (int32_t nibble = -8; nibble <= 7; nibble++) {
                const int32_t out = output_of(base + (int64_t)residual_value(nibble, scale) * coefficient_one);
                const int32_t distance = std::abs(out - target[k]);
                if (distance < best_distance) {
                    best_distance = distance;
                    best_nibble = nibble;
                }
            }
            residuals[i] = residual_value(best_nibble, scale);
            choice.nibbles[k] = (int8_t)best_nibble;
            choice.decoded[k] = output_of(base + (int64_t)residuals[i] * coefficient_one);
            choice.error += (double)best_distance * best_distance;
        }
        before2 = choice.decoded[8 * half + 6];
        before1 = choice.decoded[8 * half + 7];
    }
    return choice;
}

} // namespace

AdpcmPredictor adpcm_predictor(double c1, double c2) {
    // h: the response to one unit of residual.
    double h[9] = {1.0, c1};
    for (int k = 2; k < 9; k++) {
        h[k] = c1 * h[k - 1] + c2 * h[k - 2];
    }
    AdpcmPredictor p{};
    for (int i = 0; i < 8; i++) {
        p[i] = fixed_5_11(c2 * h[i]);
        p[8 + i] = fixed_5_11(h[i + 1]);
    }
    return p;
}

std::array<int16_t, 16> decode_adpcm_frame(const uint8_t frame[9], const std::vector<AdpcmPredictor>& book,
                                           AdpcmState& state) {
    const int32_t scale = frame[0] >> 4;
    const size_t predictor = frame[0] & 0xF;
    if (predictor >= book.size()) {
        throw std::out_of_range("ADPCM frame names a predictor the codebook lacks");
    }
    const AdpcmPredictor& p = book[predictor];
    std::array<int16_t, 16> out{};
    int32_t before2 = state.last[14], before1 = state.last[15];
    for (int32_t half = 0; half < 2; half++) {
        int32_t residuals[8];
        for (int32_t i = 0; i < 8; i++) {
            const int32_t k = 8 * half + i;
            const uint8_t byte = frame[1 + k / 2];
            const int32_t nibble = (int8_t)(uint8_t)((k % 2 == 0 ? byte >> 4 : byte & 0xF) << 4) >> 4;
            residuals[i] = residual_value(nibble, scale);
            out[k] = output_of(prediction(p, i, before2, before1, residuals) + (int64_t)residuals[i] * coefficient_one);
        }
        before2 = out[8 * half + 6];
        before1 = out[8 * half + 7];
    }
    state.last = out;
    return out;
}

AdpcmSound encode_adpcm(const std::vector<int16_t>& pcm, const std::vector<AdpcmPredictor>& book) {
    if (pcm.size() % 16 != 0 || book.empty() || book.size() > 16) {
        throw std::invalid_argument("ADPCM input must be whole frames and the codebook hold 1 to 16 predictors");
    }
    AdpcmSound sound;
    AdpcmState state;
    for (size_t at = 0; at < pcm.size(); at += 16) {
        FrameChoice best;
        for (size_t p = 0; p < book.size(); p++) {
            for (int32_t scale = 0; scale <= max_scale; scale++) {
                FrameChoice choice = try_frame(&pcm[at], book[p], (uint8_t)p, scale, state);
                if (choice.error < best.error) {
                    best = choice;
                }
            }
        }
        sound.frames.push_back(best.header);
        for (int k = 0; k < 16; k += 2) {
            sound.frames.push_back((uint8_t)((best.nibbles[k] & 0xF) << 4 | (best.nibbles[k + 1] & 0xF)));
        }
        state.last = best.decoded;
        sound.decoded.insert(sound.decoded.end(), best.decoded.begin(), best.decoded.end());
    }
    return sound;
}

} // namespace zbc::cartridge::audio
